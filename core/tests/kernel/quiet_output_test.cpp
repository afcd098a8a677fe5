// Standard output carries only the system's own lines: OpenCASCADE's printers stay silent.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Message.hxx>
#include <STEPControl_Writer.hxx>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "kernel/occt.h"
#include "kernel_test.h"

namespace korvel::testing {
namespace {

TEST_F(KernelTest, OpenCascadeMessagesAndExchangeWritersPrintNothing) {
  occt_release(0);  // any entry starts the layer
  // One folder per process: other checkouts run this test at the same time.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvel_quiet_output_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TopoDS_Shape block = BRepPrimAPI_MakeBox(1, 2, 3).Shape();

  ::testing::internal::CaptureStdout();
  Message::SendInfo("an info line");
  Message::SendWarning("a warning line");
  Message::SendFail("a fail line");
  STEPControl_Writer step;
  step.Transfer(block, STEPControl_AsIs);
  IFSelect_ReturnStatus step_status = step.Write((dir / "block.step").c_str());
  IGESControl_Controller::Init();
  IGESControl_Writer iges("MM", 1);
  iges.AddShape(block);
  iges.ComputeModel();
  bool iges_ok = iges.Write((dir / "block.igs").c_str());
  std::string printed = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(step_status, IFSelect_RetDone);
  EXPECT_TRUE(iges_ok);
  EXPECT_EQ(printed, "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvel::testing
