// `morsel audio list` and `morsel audio render NAME FILE.wav` (see audio_command.cpp).
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace morsel::app {

// `args[0]` is "audio". Returns the exit status: 0, 1 when the file cannot be written, 2 on bad input.
int run_audio_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// 16-bit mono PCM; false with the reason when the file cannot be written.
bool write_wav(const std::string& path, const std::vector<float>& samples, int rate, std::string& why);

}  // namespace morsel::app
