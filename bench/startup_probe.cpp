// Starts a program in a folder and reports, through the X server, when its first
// top-level window gets its first drawing (XDamage), and its peak memory then.
// Usage: startup_probe FOLDER PROGRAM  ->  prints "<milliseconds> <peak KiB>"
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

static long PeakKiB(pid_t pid)
{
    FILE* status = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    long kib = -1;
    char line[256];
    while (status && fgets(line, sizeof line, status))
        if (sscanf(line, "VmHWM: %ld", &kib) == 1)
            break;
    if (status)
        fclose(status);
    return kib;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    int damageEvent, damageError;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError))
        return 3;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(argv[1]) != 0)
            _exit(126);
        execl(argv[2], argv[2], static_cast<char*>(nullptr));
        _exit(127);
    }
    double milliseconds = -1;
    for (;;)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root)
        {
            XWindowAttributes attributes;
            XGetWindowAttributes(display, event.xmap.window, &attributes);
            if (attributes.width > 100)
                XDamageCreate(display, event.xmap.window, XDamageReportNonEmpty);
        }
        else if (event.type == damageEvent + XDamageNotify)
        {
            milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    usleep(300000);  // let the first paint settle before reading the peak
    const long peak = PeakKiB(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    printf("%.2f %ld\n", milliseconds, peak);
    return 0;
}
