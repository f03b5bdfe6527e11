/* Reads a file into freshly allocated memory in one request and touches nothing else: the
 * yardstick that `scripts/bench` runs beside `kestrel-cli players` under /usr/bin/time. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: readfile FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    char *buffer = malloc((size_t)st.st_size + 1);
    if (!buffer)
        return 1;
    size_t got = 0;
    while (got < (size_t)st.st_size) {
        ssize_t n = read(fd, buffer + got, (size_t)st.st_size - got);
        if (n <= 0) {
            perror("read");
            return 1;
        }
        got += (size_t)n;
    }
    close(fd);
    /* One byte of the result, so the read cannot be left out. */
    printf("%d\n", got ? buffer[got / 2] : 0);
    free(buffer);
    return 0;
}
