// The PC speaker as a square wave on the host's audio output. The device is opened on the first
// tone; when the host has no audio device the speaker stays silent and nothing is reported (not
// even the sound library's own complaints). A device the host lists that will not open leaves the
// speaker silent too, and says so once on standard error.
#pragma once

#include <SDL.h>

#include <atomic>
#include <string>

namespace pc {

class SdlSpeaker {
 public:
  SdlSpeaker() = default;
  ~SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void sound(unsigned hz);  // a tone until nosound(); 0 is silence
  void nosound() { sound(0); }
  // Closes the device for good: later tones are silent.
  void close();

 private:
  bool open();
  // Starts the host's audio and opens its default output; on failure says why, and whether the
  // host simply has no output device.
  bool open_device(std::string& failure, bool& no_device);
  static void fill(void* speaker, Uint8* stream, int length);

  enum class State { closed, open, unavailable };
  State state_ = State::closed;
  SDL_AudioDeviceID device_ = 0;
  int sample_rate_ = 0;
  std::atomic<unsigned> hz_{0};
  double phase_ = 0;  // in periods, 0..1; touched only by the audio callback
};

}  // namespace pc
