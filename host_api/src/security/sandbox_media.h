#pragma once

#include <string>

namespace vellmoor::host_api {

// What the demo's camera frames show.
enum class FrameScene {
    Door,     // the door camera on patrol
    Privacy,  // the door camera with privacy on: a dark frame
    Person,   // an event with someone at the door
    Empty,    // an event with motion and nobody there
    Yard,     // a further camera's view
};

// An accent that marks an event frame by how it was judged.
enum class FrameTone {
    Neutral,
    Owner,
    Alert,
    Warn,
};

// A 640 × 360 JPEG of the scene; `variant` moves the light and the people a
// little, so consecutive frames differ.
std::string draw_frame_jpeg(FrameScene, FrameTone, int variant);

// A short mono 16 kHz 16-bit PCM WAV: a two-tone chime, and with `speech`
// a murmur that rises and falls like a voice.
enum class ClipKind {
    Chime,
    Speech,
};
std::string synthesise_wav(ClipKind, double seconds);

}
