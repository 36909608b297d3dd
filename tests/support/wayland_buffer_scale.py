#!/usr/bin/python3
"""How a Wayland client's largest window is drawn, read from its WAYLAND_DEBUG=client log: for
the surface of the largest buffer last committed, prints one line
  BUFFER_WIDTH BUFFER_HEIGHT SURFACE_WIDTH SURFACE_HEIGHT BUFFER_SCALE PREFERRED_SCALE
where the surface's size is in the compositor's logical pixels (the viewport's destination where
the client set one, else the buffer's size over its buffer scale) and PREFERRED_SCALE is the
fractional scale the compositor asked of that surface (wp_fractional_scale_v1; 0: never asked).
The buffer's pixels over the screen's are BUFFER_WIDTH / (SURFACE_WIDTH * the output's scale):
1 is drawn at the screen's own pixels, above 1 shrunk by the compositor, below 1 enlarged.
Usage: wayland_buffer_scale.py LOG"""
import re
import sys

# An object is interface@id in older libwayland logs, interface#id in newer ones.
CALL = re.compile(r"(->)?\s*(\w+)[@#](\d+)\.(\w+)\((.*)\)\s*$")


def main():
    buffers = {}      # wl_buffer id -> (width, height)
    viewports = {}    # wp_viewport id -> surface id
    fractions = {}    # wp_fractional_scale_v1 id -> surface id
    state = {}        # surface id -> pending and committed facts
    for line in open(sys.argv[1], errors="replace"):
        match = CALL.search(line)
        if not match:
            continue
        _, interface, oid, method, args = match.groups()
        fields = [a.strip() for a in args.split(",")]
        ids = re.findall(r"[@#](\d+)", args)
        if interface == "wl_shm_pool" and method == "create_buffer":
            buffers[ids[0]] = (int(fields[2]), int(fields[3]))
        elif interface == "wp_viewporter" and method == "get_viewport":
            viewports[ids[0]] = ids[1]
        elif interface == "wp_fractional_scale_manager_v1" and method == "get_fractional_scale":
            fractions[ids[0]] = ids[1]
        elif interface == "wp_fractional_scale_v1" and method == "preferred_scale":
            state.setdefault(fractions.get(oid), {})["preferred"] = int(fields[0]) / 120
        elif interface == "wp_viewport" and method == "set_destination":
            state.setdefault(viewports.get(oid), {})["destination"] = (int(fields[0]), int(fields[1]))
        elif interface == "wl_surface":
            facts = state.setdefault(oid, {})
            if method == "attach":
                facts["buffer"] = buffers.get(ids[0]) if ids else None
            elif method == "set_buffer_scale":
                facts["scale"] = int(fields[0])
            elif method == "commit" and facts.get("buffer"):
                facts["committed"] = (facts["buffer"], facts.get("scale", 1), facts.get("destination"))
    drawn = [(facts["committed"], facts.get("preferred", 0)) for facts in state.values()
             if "committed" in facts]
    if not drawn:
        sys.exit("no surface committed a buffer")
    ((width, height), scale, destination), preferred = max(
        drawn, key=lambda d: d[0][0][0] * d[0][0][1])
    if destination and destination[0] > 0:
        surface = destination
    else:
        surface = (width // scale, height // scale)
    print(width, height, surface[0], surface[1], scale, "%g" % preferred)


if __name__ == "__main__":
    main()
