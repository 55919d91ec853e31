#pragma once

#include <csetjmp>
#include <cstdio>

// libjpeg's headers need FILE and size_t declared first.
#include <jpeglib.h>

#include <jerror.h>  // extends jpeglib.h

// Hears every message a session's libjpeg object emits, warnings and traces alike.
class JpegMessageListener {
 public:
  // `level` is -1 for a warning, 0 and up for a trace; the object's fields (its message code
  // and parameters, its source's place) are as libjpeg left them when it emitted the message.
  virtual void heard(j_common_ptr object, int level) = 0;

 protected:
  ~JpegMessageListener() = default;
};

// One libjpeg compress or decompress object (Object is jpeg_compress_struct or
// jpeg_decompress_struct) with the error handling every reader and writer here wants: an error
// jumps back to the caller's setjmp on jump() instead of ending the program, messages are
// dropped, and warnings are counted, those saying the data ran out early noted apart; a listener
// may hear every message besides. The caller creates the object after its setjmp; the session
// destroys it, also after a jump.
template <class Object>
class JpegSession {
 public:
  JpegSession() {
    object_.err = jpeg_std_error(&errors_.base);
    errors_.base.error_exit = &jump_out;
    errors_.base.output_message = &stay_quiet;
    errors_.base.emit_message = &note_message;
  }
  ~JpegSession() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&object_)); }
  JpegSession(const JpegSession&) = delete;
  JpegSession& operator=(const JpegSession&) = delete;

  Object& object() { return object_; }
  std::jmp_buf& jump() { return errors_.jump; }
  long warnings() const { return errors_.base.num_warnings; }
  // libjpeg pads data that end before the frame's last row with grey and only warns, whether
  // the bytes run out or a marker comes first.
  bool data_ended_early() const { return errors_.ended_early; }
  // Of those, data that ended because the bytes ran out, not at a marker of the file's own.
  bool bytes_ran_out() const { return errors_.ran_out; }
  // `listener`, which outlives the session, hears every message from now on.
  void listen(JpegMessageListener& listener) { errors_.listener = &listener; }

 private:
  struct Errors {
    jpeg_error_mgr base;  // first, so that the object's err pointer leads back here
    std::jmp_buf jump;
    bool ended_early;
    bool ran_out;
    JpegMessageListener* listener;
  };

  [[noreturn]] static void jump_out(j_common_ptr object) {
    std::longjmp(reinterpret_cast<Errors*>(object->err)->jump, 1);
  }
  static void stay_quiet(j_common_ptr) {}
  static void note_message(j_common_ptr object, int level) {
    auto* errors = reinterpret_cast<Errors*>(object->err);
    if (errors->listener != nullptr) errors->listener->heard(object, level);
    if (level >= 0) return;
    ++errors->base.num_warnings;
    if (errors->base.msg_code == JWRN_JPEG_EOF || errors->base.msg_code == JWRN_HIT_MARKER)
      errors->ended_early = true;
    if (errors->base.msg_code == JWRN_JPEG_EOF) errors->ran_out = true;
  }

  Errors errors_{};
  Object object_{};
};
