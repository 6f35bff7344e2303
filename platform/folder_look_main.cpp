// pulsoro-folder-look FOLDER: opens the folder, reads its first entries and
// then writes one byte on stdout, for the wave dialog (folder_check.h).
//
// A folder on a share gone quiet, or on a FUSE file system that hangs, puts
// the look into a wait that not even the end of its process interrupts.
// Forked once more, the look belongs to init and holds nothing of the
// program's but the answer's pipe: the program waits for the first process
// only, which ends at once, and for the answer no longer than its bound.
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    // The first process's status is the fork's.
    const pid_t look = ::fork();
    if (look != 0)
        ::_exit(look < 0 ? (errno & 0xff) : 0);
    const int fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char entries[4096];
        [[maybe_unused]] const ssize_t read = ::getdents64(fd, entries, sizeof entries);
    }
    // Whatever the folder said: it answered. No one reads a late answer, and
    // its write then ends this process.
    const char answered = 1;
    return ::write(STDOUT_FILENO, &answered, 1) == 1 ? 0 : 1;
}
