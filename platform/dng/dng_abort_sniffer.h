#pragma once

// The toolkit's cancellation check, asked between tiles by every area task.
class dng_abort_sniffer {
 public:
  virtual ~dng_abort_sniffer() = default;

  // Throws the user-cancel error (dng_error_user_canceled) when the work should stop.
  virtual void Sniff() = 0;
  // True when Sniff may be called from several threads at once; otherwise calls are
  // serialised.
  virtual bool ThreadSafe() const { return false; }

  // Sniffs through `sniffer`; a null sniffer never cancels.
  static void SniffForAbort(dng_abort_sniffer* sniffer);
};
