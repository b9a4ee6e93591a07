// Replays a fuzz target's corpus: calls its LLVMFuzzerTestOneInput once with every file named on
// the command line, or held in a folder named there (in name order), and ends with status 0 when
// all of them came back. A fault in the target ends the run as it would under libFuzzer (a trap or
// a sanitizer report). Finding no input at all fails, so that a corpus that went missing is noticed.
//
//   NAME_replay FILE_OR_FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool collect(const fs::path& given, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (!fs::is_directory(given, error)) {
    if (!fs::is_regular_file(given, error)) {
      std::fprintf(stderr, "fuzz replay: %s is neither a file nor a folder\n", given.c_str());
      return false;
    }
    inputs.push_back(given);
    return true;
  }
  std::vector<fs::path> found;
  for (fs::directory_iterator it(given, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) found.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "fuzz replay: cannot list %s: %s\n", given.c_str(), error.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], inputs)) return 1;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "fuzz replay: no inputs found\n");
    return 1;
  }
  for (const fs::path& input : inputs) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(input, error);
    std::vector<std::uint8_t> bytes(error ? 0 : size);
    std::ifstream in(input, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (error || !in) {
      std::fprintf(stderr, "fuzz replay: cannot read %s\n", input.c_str());
      return 1;
    }
    std::printf("%s (%zu bytes)\n", input.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
