// --join: one video from the parts of a capture split with --segment. The
// parts' pictures are copied as they are, in order; the sound is made once
// for the whole range from the show's own decoding of the music, so that no
// join is heard. Parts that are not the N parts of one capture, complete and
// in order, are refused before anything is written.
#pragma once

#include <functional>

#include "capture/options.h"

namespace capture {

// Joins `options.parts` into `options.out`. The exit status: 0 when written,
// 2 when the parts are refused (a message naming the part on standard
// error, no file written), 1 when the file could not be written, 130 when
// `interrupted` turned true on the way (nothing written either).
int RunJoin(const CaptureOptions& options, const std::function<bool()>& interrupted);

}  // namespace capture
