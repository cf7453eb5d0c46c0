// A delay link in user space for the benchmark (the kernel here has no
// netem): two TUN devices, each in a network namespace of its own, joined
// by this relay. Every packet is held --delay-ms in each direction before it
// is passed on, in order; packets to --drop (an IPv4 address: the dead
// engine) are silently dropped. It ends on SIGTERM or SIGINT, or when its
// lifetime (--seconds) is over.
//
//   relay --ns-a NAME --dev-a DEV --ns-b NAME --dev-b DEV [--delay-ms N] [--drop ADDR] [--seconds S]
//
// The devices exist already (ip tuntap add ... mode tun); the namespaces are
// those of ip netns (/var/run/netns/NAME). Prints "READY" once both are open.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr size_t kMaxHeld = 20000;  // packets held per direction; more are dropped

// Opens the TUN device dev inside network namespace ns; -1 on failure.
int OpenTun(const std::string& ns, const std::string& dev) {
    const std::string path = "/var/run/netns/" + ns;
    const int nsFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) {
        std::perror(("relay: " + path).c_str());
        return -1;
    }
    close(nsFd);
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::perror("relay: /dev/net/tun");
        return -1;
    }
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", dev.c_str());
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
        std::perror(("relay: " + dev).c_str());
        close(fd);
        return -1;
    }
    return fd;
}

struct Packet {
    Clock::time_point due;
    std::vector<unsigned char> bytes;
};

struct Direction {
    int from;
    int to;
    std::deque<Packet> held;
};

}  // namespace

int main(int argc, char** argv) {
    std::string nsA, devA, nsB, devB, drop;
    int delayMs = 0, seconds = 3600;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--ns-a") nsA = value;
        else if (flag == "--dev-a") devA = value;
        else if (flag == "--ns-b") nsB = value;
        else if (flag == "--dev-b") devB = value;
        else if (flag == "--delay-ms") delayMs = std::atoi(value.c_str());
        else if (flag == "--drop") drop = value;
        else if (flag == "--seconds") seconds = std::atoi(value.c_str());
        else {
            std::fprintf(stderr, "relay: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (nsA.empty() || devA.empty() || nsB.empty() || devB.empty() || delayMs < 0) return 2;
    in_addr dropAddr{};
    const bool dropping = !drop.empty() && inet_pton(AF_INET, drop.c_str(), &dropAddr) == 1;

    const int fdA = OpenTun(nsA, devA);
    const int fdB = OpenTun(nsB, devB);
    if (fdA < 0 || fdB < 0) return 1;
    // A wire does not wait for a busy machine: hold packets on time even when
    // the clients and engines share the processors (best effort; root only).
    sched_param priority{};
    priority.sched_priority = 10;
    sched_setscheduler(0, SCHED_FIFO, &priority);
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    std::printf("READY\n");
    std::fflush(stdout);

    const auto delay = std::chrono::milliseconds(delayMs);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Direction dirs[2] = {{fdA, fdB, {}}, {fdB, fdA, {}}};
    unsigned char buf[65536];
    while (!g_stop && Clock::now() < end) {
        // Wait for a packet or for the next one due, whichever comes first.
        auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(200));
        const auto now = Clock::now();
        for (const Direction& d : dirs)
            if (!d.held.empty())
                wait = std::min<std::chrono::nanoseconds>(wait,
                                                          std::max(d.held.front().due - now, Clock::duration::zero()));
        pollfd fds[2] = {{fdA, POLLIN, 0}, {fdB, POLLIN, 0}};
        const timespec ts{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
        ppoll(fds, 2, &ts, nullptr);

        for (int i = 0; i < 2; ++i) {
            Direction& d = dirs[i];
            if (!(fds[i].revents & POLLIN)) continue;
            for (int round = 0; round < 256; ++round) {
                const ssize_t got = read(d.from, buf, sizeof buf);
                if (got <= 0) break;
                // IPv4: the destination address sits at bytes 16..19.
                if (dropping && got >= 20 && (buf[0] >> 4) == 4 && std::memcmp(buf + 16, &dropAddr, 4) == 0) continue;
                if (d.held.size() >= kMaxHeld) continue;
                d.held.push_back({Clock::now() + delay, std::vector<unsigned char>(buf, buf + got)});
            }
        }
        const auto after = Clock::now();
        for (Direction& d : dirs) {
            while (!d.held.empty() && d.held.front().due <= after) {
                // A full device queue loses the packet, as a busy link would.
                (void)!write(d.to, d.held.front().bytes.data(), d.held.front().bytes.size());
                d.held.pop_front();
            }
        }
    }
    return 0;
}
