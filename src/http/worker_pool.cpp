// Worker threads for handler work (see worker_pool.h).
#include "http/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vintrel::http {

// Shared with the threads, which may outlive the pool object by the time
// they need to notice that it is gone.
struct WorkerPool::State {
  size_t maxThreads;
  std::chrono::seconds idleExit;
  std::mutex mu;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  size_t threads = 0;
  size_t idle = 0;
  bool stopping = false;
};

void WorkerPool::RunThread(const std::shared_ptr<State>& s) {
  std::unique_lock lock(s->mu);
  for (;;) {
    ++s->idle;
    bool woke = s->ready.wait_for(lock, s->idleExit, [&] { return !s->queue.empty() || s->stopping; });
    --s->idle;
    if (!woke || s->stopping) break;
    auto task = std::move(s->queue.front());
    s->queue.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task that throws loses its own work only; the thread goes on.
    }
    task = nullptr;  // whatever the task held is released outside the lock
    lock.lock();
  }
  --s->threads;
}

WorkerPool::WorkerPool(size_t maxThreads, std::chrono::seconds idleExit) : state_(std::make_shared<State>()) {
  state_->maxThreads = maxThreads == 0 ? 1 : maxThreads;
  state_->idleExit = idleExit;
}

WorkerPool::~WorkerPool() {
  std::lock_guard lock(state_->mu);
  state_->stopping = true;
  state_->queue.clear();
  state_->ready.notify_all();
}

bool WorkerPool::Submit(std::function<void()> task) {
  auto& s = *state_;
  std::lock_guard lock(s.mu);
  s.queue.push_back(std::move(task));
  // A new thread only when the waiting work outnumbers the idle threads.
  if (s.queue.size() > s.idle && s.threads < s.maxThreads) {
    try {
      std::thread([state = state_] { RunThread(state); }).detach();
      ++s.threads;
    } catch (const std::system_error&) {
      // No thread is free for it and none could start: the caller answers
      // this request itself rather than leave it waiting behind long work.
      s.queue.pop_back();
      return false;
    }
  }
  s.ready.notify_one();
  return true;
}

}  // namespace vintrel::http
