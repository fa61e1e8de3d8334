// Threads for handler work that may block for minutes (imports over a slow
// network, exports, code generation), kept apart from the I/O threads so a
// long handler never stalls other connections.
//
// Threads are started as work arrives, up to a fixed number, and end after
// they have been idle for a while, so an idle program holds none. Work beyond
// the number of threads waits in order of arrival.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vintrel::http {

class WorkerPool {
 public:
  WorkerPool(size_t maxThreads, std::chrono::seconds idleExit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`. Answers false, without queueing it, when it needed a new
  // thread and the system refused one.
  bool Submit(std::function<void()> task);

 private:
  struct State;
  static void RunThread(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace vintrel::http
