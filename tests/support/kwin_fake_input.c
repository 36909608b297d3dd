/* Input for KWin through its fake-input protocol (org_kde_kwin_fake_input), as the desktop
 * driver (desktop_driver.py kwin) asks for it: one request a line on stdin, "ok" a line on
 * stdout once the compositor has it (a round trip).
 *   key CODE 1|0          an evdev key code pressed or released
 *   move X Y              the pointer to X, Y (logical pixels)
 *   button CODE 1|0       an evdev button (BTN_LEFT 272) pressed or released
 * Built by the stage that uses it, with wayland-scanner over plasma-wayland-protocols'
 * fake-input.xml. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake_input;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}
static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(void) {
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "kwin_fake_input: no Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (fake_input == NULL) {
    fprintf(stderr, "kwin_fake_input: the compositor offers no org_kde_kwin_fake_input 4\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake_input, "memrelease tests", "drives the program");
  char line[128];
  setvbuf(stdout, NULL, _IOLBF, 0);
  while (fgets(line, sizeof line, stdin) != NULL) {
    char what[16];
    double a = 0, b = 0;
    if (sscanf(line, "%15s %lf %lf", what, &a, &b) != 3) {
      printf("error bad request\n");
      continue;
    }
    if (strcmp(what, "key") == 0) {
      org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)a, (uint32_t)b);
    } else if (strcmp(what, "button") == 0) {
      org_kde_kwin_fake_input_button(fake_input, (uint32_t)a, (uint32_t)b);
    } else if (strcmp(what, "move") == 0) {
      org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(a),
                                                      wl_fixed_from_double(b));
    } else {
      printf("error unknown request\n");
      continue;
    }
    if (wl_display_roundtrip(display) < 0) {
      printf("error the compositor went away\n");
      return 1;
    }
    printf("ok\n");
  }
  wl_display_disconnect(display);
  return 0;
}
