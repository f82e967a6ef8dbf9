#pragma once
// Another process of the user's racing a remover: a folder swapped for a link and back.
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Platform/FileOps.h"

// Until stopped, swaps `folder` for a link to `target` and back, parking the real
// folder at `parking` meanwhile; each state holds for `hold` turns of the thread.
class Swapper {
public:
    Swapper(std::filesystem::path folder, std::filesystem::path parking, std::filesystem::path target, int hold = 1)
        : folder_(std::move(folder)), parking_(std::move(parking)), target_(std::move(target)),
          thread_([this, hold] {
              while (!stop_) {
                  if (::rename(folder_.c_str(), parking_.c_str()) != 0) continue;
                  ::symlink(target_.c_str(), folder_.c_str());
                  for (int i = 0; i < hold; ++i) std::this_thread::yield();
                  ::unlink(folder_.c_str());
                  ::rename(parking_.c_str(), folder_.c_str());
                  for (int i = 1; i < hold; ++i) std::this_thread::yield();
              }
          }) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
        // Put the real folder back when the swap was cut short.
        if (Platform::FileOps::exists(parking_)) {
            ::unlink(folder_.c_str());
            ::rename(parking_.c_str(), folder_.c_str());
        }
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

private:
    std::filesystem::path folder_, parking_, target_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
