// Preloaded into a program, counts every call that allocates heap memory and,
// at the end of a normal exit, writes the count in decimal to the file named
// by TBLEND_ALLOCATION_COUNT_FILE. A process that ends through _exit leaves
// no count. The allocations themselves are the C library's.
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

unsigned long allocations = 0;

__attribute__((destructor)) void write_count() {
  const char* path = std::getenv("TBLEND_ALLOCATION_COUNT_FILE");
  if (!path) return;
  char digits[24];
  int at = sizeof digits;
  unsigned long n = allocations;
  do digits[--at] = static_cast<char>('0' + n % 10);
  while ((n /= 10) != 0);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  (void)!write(fd, digits + at, sizeof digits - static_cast<std::size_t>(at));
  close(fd);
}

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
  ++allocations;
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  ++allocations;
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  ++allocations;
  return __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  ++allocations;
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  ++allocations;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  ++allocations;
  *block = __libc_memalign(alignment, size);
  return *block ? 0 : 12; // ENOMEM
}

} // extern "C"
