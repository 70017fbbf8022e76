// The built-in synthesizer: FluidSynth with a General MIDI SoundFont, so that the program
// sounds with no setup. It is one output port, "Software Synth (FluidSynth)", a software
// synthesizer; every handle opened on it plays the same synthesizer.
//
// Its bank selection follows the bank-select mode of the device it plays for (14 bits for
// "Normal", controller 0 or 32 alone, none for the program-change and "None" modes), its
// drum channels follow the device's drum flags, and its latency is its audio latency.
// Without a sound device (no /dev/snd) it has no audio output and renders offline: tests
// capture that rendering, placed in time by the process clock.
//
// It schedules: a message sent ahead (MidiOutShortMsgAt) waits for its frame of the
// rendering and is taken there, inside the audio buffer, not when the buffer is next made.
// FluidSynth takes messages between its blocks of 64 frames, so a message sounds from the
// block start nearest its time: within 0.73 ms, exactly on time at a block start. With an
// audio output, a frame's time is when the output plays it: the clock at the moment the
// buffer is asked for plus the buffers queued before it.
#pragma once

#include "platform/midi/MidiPorts.h"

#include <cstdint>
#include <string>
#include <vector>

// The name of the built-in synthesizer's port.
inline constexpr const char* kSoftSynthPortName = "Software Synth (FluidSynth)";

CMidiBackend* GetSoftSynthBackend();

// The SoundFont the synthesizer loads: FluidR3_GM when installed, else TimGM6mb; empty
// when neither is present (the synthesizer is then silent).
std::string FindGeneralMidiSoundFont();

// Offline capture (tests): from now on the synthesizer keeps what it renders, placing each
// message at the process clock's time since this call; any audio output is closed.
// Answers the microsecond of the process clock (CMidiClock::NowUs) of the capture's frame 0.
std::uint64_t StartSoftSynthCapture();
// Renders up to that many milliseconds after the capture started and hands the rendering
// over: interleaved stereo samples at SoftSynthSampleRate. Ends the capture; what was
// scheduled beyond it is dropped.
std::vector<float> FinishSoftSynthCapture(std::uint64_t untilMs);

// A message the synthesizer took during a capture, and the frame of the rendering it
// sounds from.
struct SoftSynthAppliedMessage {
    DWORD dwMsg = 0;
    std::uint64_t frame = 0;
};
// The messages of the last capture in the order taken (a capture's start clears them).
std::vector<SoftSynthAppliedMessage> TakeSoftSynthCaptureLog();
int SoftSynthSampleRate();

// The audio drivers the built-in synthesizer tries, in order, among those FluidSynth was
// built with (listed): the desktop's sound server first ("pulseaudio", which PipeWire
// serves too, then "pipewire") when one answers, then "alsa" when there is a sound device.
std::vector<std::string> ChooseSoftSynthAudioDrivers(const std::vector<std::string>& listed,
                                                     bool bSoundServer, bool bSoundDevice);

// While held, opening the synthesizer's port leaves the synthesizer unmade and FluidSynth
// unloaded (a message, a capture or the latency makes it at once, and a note reads its
// font): the program holds the loading while it starts, so that its window comes first, and
// lets it go on a thread of its own once the window shows. The bank-select mode and the drum
// channels set meanwhile are kept for it.
void HoldSoftSynthLoading(bool bHold);

// True once the synthesizer, started for playback, found no audio output (no sound server
// and no sound device, or none of its drivers opened): what it plays is then silent.
bool SoftSynthHasNoSoundOutput();
