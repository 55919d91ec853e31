#pragma once

#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace dispatch {

// Hands `task` to `post` and waits until it has run, rethrowing what it threw. When the
// posted task is destroyed unrun (its queue went away), the wait ends in std::future_error.
template <typename Post>
void post_and_wait(Post&& post, const std::function<void()>& task) {
  auto job = std::make_shared<std::packaged_task<void()>>(task);
  std::future<void> done = job->get_future();
  std::forward<Post>(post)([job = std::move(job)] { (*job)(); });
  done.get();
}

}  // namespace dispatch
