// The CPU time of one fstatat per file two levels below a folder, each looked up relative to
// the open folder: what checking the sizes of installed asset objects costs at the least on
// this machine, with no other work. Prints the median over R passes.
//
//     bench_stat_floor FOLDER [--runs R]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// "<folder>/<name>" for every entry of `dir` but "." and "..".
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stat_floor FOLDER [--runs R]\n");
        return 2;
    }
    const std::string folder = argv[1];
    int runs = 20;
    if (argc >= 4 && std::strcmp(argv[2], "--runs") == 0) runs = std::max(1, std::atoi(argv[3]));
    std::vector<std::string> names;
    for (const std::string& sub : entries(folder))
        for (const std::string& name : entries(folder + "/" + sub)) names.push_back(sub + "/" + name);
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || names.empty()) {
        std::fprintf(stderr, "bench_stat_floor: no files two levels below %s\n", folder.c_str());
        return 1;
    }
    std::vector<double> times;
    unsigned long long bytes = 0;
    for (int r = 0; r < runs; ++r) {
        const double t0 = cpu_seconds();
        for (const std::string& name : names) {
            struct stat st {};
            if (::fstatat(dir, name.c_str(), &st, 0) == 0) bytes += static_cast<unsigned long long>(st.st_size);
        }
        times.push_back(cpu_seconds() - t0);
    }
    std::sort(times.begin(), times.end());
    std::printf("%zu files, %.2f ms CPU (median of %d; %llu bytes seen)\n", names.size(), times[times.size() / 2] * 1e3,
                runs, bytes / static_cast<unsigned long long>(runs));
    return 0;
}
