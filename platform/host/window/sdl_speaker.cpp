#include "host/window/sdl_speaker.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/window/held_stderr.h"
#include "host/window/sdl_library.h"
#include "machine/printable.h"

namespace pc {
namespace {

constexpr int kSampleRate = 44100;
constexpr Sint16 kAmplitude = 4000;  // well below full scale: a speaker, not an alarm

}  // namespace

SdlSpeaker::~SdlSpeaker() { close(); }

void SdlSpeaker::close() {
  if (state_ == State::open) {
    sdl().SDL_CloseAudioDevice(device_);
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  state_ = State::unavailable;
}

void SdlSpeaker::sound(unsigned hz) {
  hz_.store(hz, std::memory_order_relaxed);
  if (hz != 0 && state_ == State::closed && open()) sdl().SDL_PauseAudioDevice(device_, 0);
}

bool SdlSpeaker::open() {
  state_ = State::unavailable;
  // Opening the device probes the host's sound libraries, and on a machine without a sound card
  // the ALSA library writes a screenful about the cards it cannot find. Such a machine simply has
  // a silent speaker, so those lines are dropped; whatever else is written meanwhile is passed on,
  // and a device the host lists that will not open is reported.
  HeldStderr held;
  std::string failure;
  bool no_device = false;
  const bool opened = open_device(failure, no_device);
  std::string said = held.release();
  if (opened || no_device) said = without_alsa_lines(said);
  std::fputs(said.c_str(), stderr);
  if (!opened && !no_device) {
    std::fprintf(stderr, "quarlix: the speaker stays silent: %s\n", printable(failure).c_str());
  }
  if (opened) state_ = State::open;
  return opened;
}

bool SdlSpeaker::open_device(std::string& failure, bool& no_device) {
  if (!load_sdl(failure)) return false;
  if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    no_device = true;  // no sound system of the host could be started
    return false;
  }
  // 0: the driver listed the host's outputs and there are none; -1: it cannot list them.
  const int outputs = sdl().SDL_GetNumAudioDevices(0);
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;  // about 12 ms: tones start and stop with their delay() calls
  wanted.callback = &SdlSpeaker::fill;
  wanted.userdata = this;
  SDL_AudioSpec got{};
  // The device converts any other format for us, so `got` matches `wanted` but for the rate.
  device_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    failure = sdl().SDL_GetError();
    no_device = outputs == 0;
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sample_rate_ = got.freq;
  return true;
}

// Runs on the audio device's thread; reads only the tone's frequency.
void SdlSpeaker::fill(void* userdata, Uint8* stream, int length) {
  auto& speaker = *static_cast<SdlSpeaker*>(userdata);
  auto* samples = reinterpret_cast<Sint16*>(stream);
  const int count = length / static_cast<int>(sizeof(Sint16));
  const unsigned hz = speaker.hz_.load(std::memory_order_relaxed);
  if (hz == 0 || speaker.sample_rate_ <= 0) {
    for (int i = 0; i < count; ++i) samples[i] = 0;
    speaker.phase_ = 0;
    return;
  }
  const double step = static_cast<double>(hz) / speaker.sample_rate_;
  double phase = speaker.phase_;
  for (int i = 0; i < count; ++i) {
    samples[i] = phase < 0.5 ? kAmplitude : static_cast<Sint16>(-kAmplitude);
    phase += step;
    if (phase >= 1) phase -= static_cast<int>(phase);
  }
  speaker.phase_ = phase;
}

}  // namespace pc
