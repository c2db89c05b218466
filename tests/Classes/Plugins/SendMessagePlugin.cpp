// A native plug-in as a game ships one: it answers the game from threads of its own through the
// player's exported QueueSendMessage, which the loader resolves in the program.
#include <string>
#include <thread>
#include <vector>

extern "C" void QueueSendMessage(const char* objectName, const char* methodName, const char* message);

/// Queues `each` messages "<thread> <index>" to Player.OnPluginMessage from each of `threads`
/// threads at once, and returns when all are queued.
extern "C" __attribute__((visibility("default"))) void PluginQueueFromThreads(int threads, int each) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t, each] {
      for (int i = 0; i < each; ++i) {
        const std::string text = std::to_string(t) + " " + std::to_string(i);
        QueueSendMessage("Player", "OnPluginMessage", text.c_str());
      }
    });
  for (std::thread& worker : workers) worker.join();
}
