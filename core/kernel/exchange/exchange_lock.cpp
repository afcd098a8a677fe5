// The exchange lock (the kernel state's) held for a session, and the restoring of translator settings.
#include "kernel/exchange/exchange_lock.h"

#include <IGESControl_Controller.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "kernel/runtime/kernel_state.h"

namespace korvel::kernel {

ExchangeSession::ExchangeSession() : lock_(kernel_state().exchange_lock) {
  // Registers the STEP, XCAF and IGES translators and their settings; repeating it is harmless.
  STEPCAFControl_Controller::Init();
  IGESControl_Controller::Init();
}

ExchangeSession::~ExchangeSession() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
    Interface_Static::SetCVal(it->first.c_str(), it->second.c_str());
  if (saved_auto_naming_) XCAFDoc_ShapeTool::SetAutoNaming(*saved_auto_naming_);
}

void ExchangeSession::remember(const char* name) {
  const char* old = Interface_Static::CVal(name);
  saved_.emplace_back(name, old != nullptr ? old : "");
}

bool ExchangeSession::set(const char* name, const char* value) {
  if (!Interface_Static::IsPresent(name)) return false;
  remember(name);
  return Interface_Static::SetCVal(name, value);
}

bool ExchangeSession::set(const char* name, int value) {
  if (!Interface_Static::IsPresent(name)) return false;
  remember(name);
  return Interface_Static::SetIVal(name, value);
}

void ExchangeSession::set_auto_naming(bool on) {
  if (!saved_auto_naming_) saved_auto_naming_ = XCAFDoc_ShapeTool::AutoNaming();
  XCAFDoc_ShapeTool::SetAutoNaming(on);
}

}  // namespace korvel::kernel
