#pragma once

// exempi prints the message of each failure it reports on std::cerr as well as returning it. A
// packet read from a file that does not parse is that file's business, which the caller reports
// in its own words; inside a QuietToolkitMessages scope the toolkit's own line is dropped.

// Routes std::cerr through a gate that drops what a thread writes inside a quiet scope and
// passes on everything else; done once, before the toolkit starts.
void gate_toolkit_messages();

// While it lives, what this thread writes to std::cerr is dropped.
class QuietToolkitMessages {
 public:
  QuietToolkitMessages();
  ~QuietToolkitMessages();
  QuietToolkitMessages(const QuietToolkitMessages&) = delete;
  QuietToolkitMessages& operator=(const QuietToolkitMessages&) = delete;

 private:
  bool was_quiet_;
};
