/* Linked into every executable of the sanitizer build: libraries that are loaded stay loaded
   until the process ends, so that LeakSanitizer can name the library a leak comes from (it calls
   an unloaded one unknown) and lsan.supp can suppress it by that name. */
int dlclose(void* handle);

int dlclose(void* handle) {
  (void)handle;
  return 0;
}
