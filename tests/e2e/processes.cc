// Scratch folders and processes for the end-to-end tests.
#include "tests/e2e/processes.h"

#include <signal.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "testing/child_process.h"

namespace e2e {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string run_command(const std::vector<std::string>& argv) {
  kveltar::ChildProcess child(argv);
  std::string output = child.read_output();
  if (child.wait() != 0) {
    ADD_FAILURE() << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " failed";
  }
  return output;
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "kveltar-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

void ScratchDir::copy_sample_texts() const {
  for (const char* name : {"KVELTARN.ASC", "KVELTARW.ASC"}) {
    fs::copy_file(fs::path(KVELTAR_DATA_DIR) / name, path_ / name,
                  fs::copy_options::overwrite_existing);
  }
}

std::string ScratchDir::read(const std::string& name) const { return read_file(path_ / name); }

int wait_for_status_file(const fs::path& file, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return std::stoi(read_file(file));
}

void forget_run_end(const fs::path& dir) {
  for (const char* name : {"status", "status.tmp", "modes.after"}) fs::remove(dir / name);
}

// The faked clock keeps its counter in shared memory named by the process id
// and gives up faking when that name is taken: a program killed earlier
// leaves its segment behind, so the one for the program's id is removed
// before it starts (exec keeps the id).
std::string program_start_script(const ScratchDir& dir,
                                 const std::map<std::string, std::string>& env,
                                 const std::string& redirections, const fs::path& folder,
                                 const std::string& launcher) {
  std::string assignments;
  for (const auto& [name, value] : with_utf8_locale(env))
    assignments += name + "=" + shell_quote(value) + " ";
  const std::string state = shell_quote(dir.path().string());
  const std::string run_in = shell_quote((folder.empty() ? dir.path() : folder).string());
  const std::string clear_faked_clock =
      "sh -c 'rm -f /dev/shm/faketime_shm_$$ /dev/shm/sem.faketime_sem_$$; exec \"$0\" \"$@\"' ";
  const std::string launched = launcher.empty() ? "" : launcher + " ";
  return "cd " + state + " && stty -g > modes.before; ulimit -c 0; cd " + run_in + " && env " +
         assignments + clear_faked_clock + launched + shell_quote(KVELTAR_BINARY) + " " +
         redirections + "; status=$?; cd " + state +
         " && echo $status > status.tmp; stty -g > modes.after; mv status.tmp status; exec sleep "
         "86400";
}

std::map<std::string, std::string> with_utf8_locale(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all = {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}};
  for (const auto& [name, value] : env) all[name] = value;
  return all;
}

std::string shell_quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

DetachedRun run_detached(const fs::path& dir, const std::map<std::string, std::string>& env,
                         std::chrono::milliseconds timeout) {
  kveltar::ChildProcess::Options options;
  options.errors = kveltar::ChildProcess::Stream::PIPE;
  options.new_session = true;
  options.folder = dir;
  options.environment = with_utf8_locale(env);
  kveltar::ChildProcess program({KVELTAR_BINARY}, options);
  DetachedRun run;
  if (const std::optional<int> status = program.wait_for(timeout)) {
    run.status = kveltar::shell_status(*status);
  } else {
    program.signal(SIGKILL);
    program.wait();
  }
  run.output = program.read_output();
  run.errors = program.read_errors();
  return run;
}

}  // namespace e2e
