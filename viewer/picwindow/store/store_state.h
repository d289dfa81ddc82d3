// The store worker's part of the view control's record: the thread that compresses the
// picture into the current store and what its readers wait on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Destroyed first of the record's members: its destructor stops and joins a running worker,
// so nothing the worker writes is freed before it ends.
struct StoreState {
  std::thread worker;
  std::mutex lock;
  std::condition_variable idle;   // signalled when `running` drops
  bool running = false;           // guarded by lock
  std::atomic<bool> stop{false};  // asks a running worker to end between blocks

  StoreState() = default;
  StoreState(const StoreState&) = delete;
  StoreState& operator=(const StoreState&) = delete;
  ~StoreState() {
    stop.store(true);
    Wait();
  }
  // Blocks until no worker runs, then joins the one that ran.
  void Wait() {
    {
      std::unique_lock<std::mutex> guard(lock);
      idle.wait(guard, [this] { return !running; });
    }
    if (worker.joinable()) worker.join();
  }
};
