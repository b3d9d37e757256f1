"""Loudness as ITU-R BS.1770 measures it: K-weighting (a high shelf of about +4 dB above
2 kHz and a high-pass below about 60 Hz), mean square over 400 ms blocks every 100 ms,
gated at -70 LUFS and then 10 LU below the mean of what passed. For 48 kHz stereo."""

import numpy

# The two filters of the K-weighting at 48 kHz, as the recommendation gives them.
SHELF = ([1.53512485958697, -2.69169618940638, 1.19839281085285],
         [1.0, -1.69065929318241, 0.73248077421585])
HIGH_PASS = ([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621])


def k_weighted(samples):
    """The samples (frames x channels, or one channel) through the K-weighting, applied
    in the frequency domain (the filters' responses on the FFT's grid; the signal is
    padded by a second so that the filters' tails do not wrap around)."""
    samples = numpy.asarray(samples, dtype=numpy.float64)
    n = len(samples) + 48000
    size = 1 << int(numpy.ceil(numpy.log2(n)))
    z = numpy.exp(-1j * numpy.pi * numpy.arange(size // 2 + 1) / (size // 2))
    response = numpy.ones_like(z)
    for b, a in (SHELF, HIGH_PASS):
        response *= numpy.polyval(b[::-1], z) / numpy.polyval(a[::-1], z)
    spectrum = numpy.fft.rfft(samples, size, axis=0)
    if spectrum.ndim == 2:
        response = response[:, None]
    return numpy.fft.irfft(spectrum * response, size, axis=0)[:len(samples)]


def lufs(frames, rate=48000):
    """The gated loudness of 16-bit frames (frames x channels), in LUFS."""
    weighted = k_weighted(numpy.asarray(frames, dtype=numpy.float64) / 32768.0)
    if weighted.ndim == 1:
        weighted = weighted[:, None]
    block, step = int(0.4 * rate), int(0.1 * rate)
    powers = []
    for start in range(0, len(weighted) - block + 1, step):
        part = weighted[start:start + block]
        powers.append((part ** 2).mean(axis=0).sum())
    powers = numpy.array(powers)
    loudness = -0.691 + 10 * numpy.log10(powers + 1e-300)
    kept = powers[loudness > -70]
    if len(kept) == 0:
        return -numpy.inf
    relative = -0.691 + 10 * numpy.log10(kept.mean()) - 10
    kept = powers[(loudness > -70) & (loudness > relative)]
    return -0.691 + 10 * numpy.log10(kept.mean())
