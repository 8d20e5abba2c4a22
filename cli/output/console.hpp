#pragma once
// Where the output layer's bytes go and where its one line of input comes from. The
// program uses the process's standard streams; tests pass their own.
#include <memory>
#include <mutex>
#include <string_view>

namespace qls::output {

class Sink {
public:
    virtual ~Sink() = default;
    // Writes all of `bytes`, or as much as the target takes; failures are the caller's to
    // ignore (a closed terminal or pipe must not stop the program).
    virtual void write(std::string_view bytes) = 0;
};

class Input {
public:
    virtual ~Input() = default;
    // Reads up to and including the next line feed, or to the end of the input, and throws
    // the text away.
    virtual void skip_line() = 0;
};

// Standard output: each write is one loop of system calls under `stdout_lock`.
Sink& stdout_sink();
// Standard input, read byte by byte so that nothing after the line is consumed.
Input& stdin_input();

// The same over any open descriptor (the descriptor stays the caller's).
std::unique_ptr<Sink> fd_sink(int fd);
std::unique_ptr<Input> fd_input(int fd);

// For the interrupt thread, just before the process ends: ends the line that the last write
// to standard output left open (a progress line), so that what follows, such as the shell's
// prompt, starts on a line of its own. Standard output's lock is then kept, so nothing more
// is written before the end. A writer that keeps the lock for long (a stalled terminal) is
// not waited for: the line then stays as it is.
void end_stdout_line_for_exit();

// The process-wide lock that every write to standard output holds, so one record or line is
// never interleaved with another writer's (re-entrant, like the standard library's own).
std::recursive_mutex& stdout_lock();

}  // namespace qls::output
