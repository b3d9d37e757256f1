// Loudness as ITU-R BS.1770 measures it, on 48 kHz stereo: K-weighted (a high shelf of
// about +4 dB above 2 kHz, a high-pass below about 60 Hz, as the ear hears), mean square
// over 400 ms blocks every 100 ms, gated at -70 LUFS and then 10 LU below the mean of
// what passed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hosts {

// In LUFS; minus infinity for what has no block above the gates (silence).
double integratedLoudness(const std::int16_t* interleaved, std::size_t frames);

}  // namespace hosts
