#pragma once
// The download engine process and the line to it: the engine is started by absolute path, listens for JSON-RPC on
// the loopback interface only, and accepts only calls that carry this launch's random secret. The secret reaches
// the engine through a configuration file in the user's private temporary folder (a command line is readable by
// every local user) and is never traced. The engine's console is /dev/null and it inherits no descriptor of ours;
// it ends when this process ends, since a later run could not speak to it without the secret.
//
// Every call is a short one (2 s to connect, 10 s in all by default), as the user-interface thread makes most of
// them: a dead or hung engine fails the call instead of freezing the window.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "service/webapi/web_api.h"

struct Aria2EngineConfig {
  std::wstring enginePath;   // absolute Windows-form path of the engine program
  std::wstring hookProgram;  // absolute Windows-form path of the program started with a finished download's id
  int rpcPort = 56801;
  std::vector<std::wstring> extraOptions;  // more engine options ("--enable-dht=false" in tests)
  std::chrono::milliseconds answerWait{5000};  // how long a freshly started engine may take to answer
  service::WebApiTimeouts timeouts = service::kUiThreadTimeouts;

  // The engine and hook settings (the hook defaults to this program), the loopback port 56801, and the product's
  // CA bundle for the engine's HTTPS transfers when there is one.
  static Aria2EngineConfig FromSettings();
};

class Aria2Engine {
 public:
  explicit Aria2Engine(Aria2EngineConfig config);
  Aria2Engine(const Aria2Engine&) = delete;
  Aria2Engine& operator=(const Aria2Engine&) = delete;
  ~Aria2Engine();

  // "token:<secret>" of the running launch; empty before the first launch.
  std::string Token() const;

  // POSTs the body to the engine; true for a 200 answer, whose text is then the reply. An empty body fails.
  bool Post(const std::wstring& body, std::wstring& reply) const;

  // What came of a call: an answer of any status (the engine refuses a call with 400), or none at all (nobody
  // listens, or the engine did not answer in time: it may still act on the call).
  struct Answer {
    bool answered = false;
    bool ok = false;  // the answer was 200; `reply` holds its text
    std::wstring reply;
  };
  Answer Call(const std::wstring& body) const;

  // A download id for the engine to use (16 hex digits, never all zeros); empty when no random bytes came.
  static std::wstring NewGid();

  // The process id of the engine this object started, while it runs; 0 otherwise. An engine someone else started
  // does not count: it does not know our secret.
  int FindEngineProcess();

  // Starts the engine with a new secret; false (nothing running) when the program cannot be started.
  bool LaunchEngine();

  // After a launch: polls the engine until it answers, it ends, or the answer wait has passed.
  bool WaitUntilAnswering();

  // Asks the engine to end and waits for it a little; the next call then finds no engine.
  void Shutdown();

 private:
  bool IsAnswering() const;
  void ForgetSecretFile();

  const Aria2EngineConfig config_;
  const std::string address_;
  mutable std::mutex lock_;  // guards the fields below
  platform::Process process_;
  std::string token_;
  std::wstring secretFile_;
};
