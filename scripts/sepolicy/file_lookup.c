// Labels each PATH as init and the file system do: through the device's file_contexts, every
// partition's in the order init loads them, with the platform's libselinux.
// Prints "PATH TYPE" per path, or "PATH <none>" where no line matches.
// Usage: file_lookup FILE_CONTEXTS... -- PATH...
#include <selinux/label.h>
#include <selinux/selinux.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  struct selinux_opt opts[16];
  int n = 0, i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0 && n < 16; i++) {
    opts[n].type = SELABEL_OPT_PATH;
    opts[n++].value = argv[i];
  }
  if (i >= argc || n == 0) {
    fprintf(stderr, "usage: file_lookup FILE_CONTEXTS... -- PATH...\n");
    return 2;
  }
  struct selabel_handle *handle = selabel_open(SELABEL_CTX_FILE, opts, n);
  if (!handle) {
    perror("file_lookup: selabel_open");
    return 2;
  }
  for (i++; i < argc; i++) {
    char *context = NULL;
    if (selabel_lookup_raw(handle, &context, argv[i], 0) == 0) {
      // u:object_r:TYPE:s0 -> TYPE
      char *type = strchr(strchr(context, ':') + 1, ':') + 1;
      *strchr(type, ':') = '\0';
      printf("%s %s\n", argv[i], type);
      freecon(context);
    } else {
      printf("%s <none>\n", argv[i]);
    }
  }
  selabel_close(handle);
  return 0;
}
