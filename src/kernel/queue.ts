// Runs jobs one at a time; each lane keeps only its newest waiting job, and earlier lanes go first.
export type Job = () => Promise<void>;

export class SerialLanes<Lane extends string> {
  private readonly waiting = new Map<Lane, Job>();
  private running = false;

  constructor(
    private readonly order: readonly Lane[],
    private readonly onIdle: (idle: boolean) => void = () => {},
  ) {}

  /** Queues a job; a job already waiting in the same lane is dropped, never run. */
  put(lane: Lane, job: Job): void {
    this.waiting.set(lane, job);
    void this.pump();
  }

  /** Drops the job waiting in a lane (the one running finishes). */
  drop(lane: Lane): void {
    this.waiting.delete(lane);
  }

  get busy(): boolean {
    return this.running || this.waiting.size > 0;
  }

  private next(): Job | undefined {
    for (const lane of this.order) {
      const job = this.waiting.get(lane);
      if (job) {
        this.waiting.delete(lane);
        return job;
      }
    }
    return undefined;
  }

  private async pump(): Promise<void> {
    if (this.running) return;
    this.running = true;
    this.onIdle(false);
    try {
      for (let job = this.next(); job; job = this.next()) {
        try {
          await job();
        } catch {
          // a job reports its own failures; the lanes keep running
        }
      }
    } finally {
      this.running = false;
      this.onIdle(true);
    }
  }
}
