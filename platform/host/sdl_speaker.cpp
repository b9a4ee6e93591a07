#include "host/sdl_speaker.h"

#include <cstdint>

namespace pc {
namespace {

constexpr int kSampleRate = 44100;
constexpr Sint16 kAmplitude = 4000;  // well below full scale: a speaker, not an alarm

}  // namespace

SdlSpeaker::~SdlSpeaker() { close(); }

void SdlSpeaker::close() {
  if (state_ == State::open) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  state_ = State::unavailable;
}

void SdlSpeaker::sound(unsigned hz) {
  hz_.store(hz, std::memory_order_relaxed);
  if (hz != 0 && state_ == State::closed && open()) SDL_PauseAudioDevice(device_, 0);
}

bool SdlSpeaker::open() {
  state_ = State::unavailable;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;  // about 12 ms: tones start and stop with their delay() calls
  wanted.callback = &SdlSpeaker::fill;
  wanted.userdata = this;
  SDL_AudioSpec got{};
  // The device converts any other format for us, so `got` matches `wanted` but for the rate.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sample_rate_ = got.freq;
  state_ = State::open;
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
