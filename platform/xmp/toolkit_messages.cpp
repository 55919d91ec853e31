#include "platform/xmp/toolkit_messages.h"

#include <iostream>
#include <streambuf>

namespace {

thread_local bool quiet = false;

// Set in std::cerr, passes what the stream is given on to its own buffer, but on a thread in a
// quiet scope.
class MessageGate : public std::streambuf {
 public:
  MessageGate() : to_(std::cerr.rdbuf(this)) {}
  // At exit the stream's own buffer comes back, for the flush that follows.
  ~MessageGate() override { std::cerr.rdbuf(to_); }
  MessageGate(const MessageGate&) = delete;
  MessageGate& operator=(const MessageGate&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (quiet || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return to_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return quiet ? count : to_->sputn(text, count);
  }
  int sync() override { return quiet ? 0 : to_->pubsync(); }

 private:
  std::streambuf* to_;
};

}  // namespace

void gate_toolkit_messages() { static MessageGate gate; }

QuietToolkitMessages::QuietToolkitMessages() : was_quiet_(quiet) { quiet = true; }

QuietToolkitMessages::~QuietToolkitMessages() { quiet = was_quiet_; }
