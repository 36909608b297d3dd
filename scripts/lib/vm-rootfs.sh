# The guests of the virtual-machine stage, Debian 12 "bookworm" and Debian 13 "trixie": a root
# file system made with mmdebstrap from one release's packages alone, as a raw ext4 image with
# that release's kernel and initrd beside it. Source it; it defines functions only. Each image is
# kept in a cache folder outside the repository, one per release, and used again only while its
# key (the release, the package list and this file) is the same.
# shellcheck shell=bash

# The packages of every guest: Debian's kernel, systemd as init with logind (lingering user) and
# systemd-oomd with the defaults its package installs (Debian 12: ManagedOOMSwap=kill on -.slice;
# Debian 13: ManagedOOMSwap=auto there; both: ManagedOOMMemoryPressure=kill at 50 % on
# user@.service), a user bus for `systemd-run --user`,
# an X server and the tools that drive the program, the fonts it shows. The stage adds what the
# .deb depends on, and the Qt platform plugins (a recommendation of libqt6gui6, which mmdebstrap
# leaves out like every recommendation).
VM_BASE_PACKAGES=(
  linux-image-amd64 initramfs-tools kmod udev
  systemd systemd-sysv systemd-oomd dbus dbus-user-session libpam-systemd
  procps util-linux
  xvfb xdotool x11-utils x11-apps qt6-qpa-plugins fonts-noto-cjk
)
VM_MIRROR=${MEMRELEASE_VM_MIRROR:-http://deb.debian.org/debian}
VM_USER=tester
VM_UID=1000

# vm_image CACHE NAME SUITE PACKAGES...: makes or reuses the image NAME of the release SUITE
# (bookworm or trixie) for PACKAGES (besides the base ones) in CACHE; a package of another
# architecture (wine32:i386) adds that architecture. Sets VM_DIR (holding root.img, vmlinuz,
# initrd.img) and VM_BUILT (1 when made now).
vm_image() {
  local cache=$1 name=$2 suite=$3 key
  shift 3
  key=$({
    echo "$name $suite"
    printf '%s\n' "${VM_BASE_PACKAGES[@]}" "$@" | sort -u
    echo "$VM_MIRROR"
    cat "${BASH_SOURCE[0]}"
  } | sha256sum | cut -c1-16)
  VM_DIR=$cache/$name-$key
  VM_BUILT=0
  if [[ -f $VM_DIR/done ]]; then
    return 0
  fi
  vm_clear_cache "$cache" "$name"  # an image of the same name and another key is stale
  mkdir -p "$VM_DIR"
  _vm_build "$VM_DIR" "$suite" "$@" || return 1
  touch "$VM_DIR/done"
  VM_BUILT=1
}

# vm_clear_cache CACHE NAME: removes the images NAME that vm_image made in CACHE (its folders
# named NAME-key), and those named by a bare key, as they were before each image had a name;
# nothing else that is there: CACHE may be a folder the user named.
vm_clear_cache() {
  find "$1" -mindepth 1 -maxdepth 1 -type d -regextype posix-extended \
    -regex ".*/($2-)?[0-9a-f]{16}" -exec rm -rf {} + 2>/dev/null || true
}

_vm_build() {
  local dir=$1 suite=$2 root include architectures
  shift 2
  root=$dir/root
  include=$(printf '%s,' "${VM_BASE_PACKAGES[@]}" "$@")
  architectures=$({ echo amd64; printf '%s\n' "$@" | sed -n 's/^[^:]*://p'; } | sort -u | paste -sd,)
  # The initrd needs only what mounts the root file system on a virtio disk.
  mmdebstrap --variant=minbase --architectures="$architectures" --include="${include%,}" \
    --setup-hook='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/etc/initramfs-tools/hooks"' \
    --setup-hook='echo MODULES=list >"$1/etc/initramfs-tools/conf.d/memrelease-vm"' \
    --setup-hook='printf "#!/bin/sh\n[ \"\$1\" = prereqs ] && exit 0\n. /usr/share/initramfs-tools/hook-functions\nmanual_add_modules virtio_pci virtio_blk ext4\n" >"$1/etc/initramfs-tools/hooks/memrelease-vm" && chmod 755 "$1/etc/initramfs-tools/hooks/memrelease-vm"' \
    --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    --dpkgopt='force-unsafe-io' \
    "$suite" "$root" "$VM_MIRROR" || return 1
  # A process that a package's script left running for a moment can keep mmdebstrap from
  # unmounting /proc and the rest, which mke2fs -d would then copy.
  grep -o " $root/[^ ]*" /proc/mounts | sort -r | xargs -r umount -l
  _vm_customize "$root" || return 1
  cp "$root"/boot/vmlinuz-* "$dir/vmlinuz"
  cp "$root"/boot/initrd.img-* "$dir/initrd.img"
  # The image leaves room for a 1 GiB swap file, or two wine prefixes (each holds its own copy of
  # wine's libraries of both widths) and the programs they run; the file is sparse, and the
  # guest's writes go to a snapshot, so the image itself stays as made.
  local mib
  mib=$(($(du -sm "$root" | cut -f1) + 6000))
  mke2fs -q -t ext4 -L memrelease-vm -E root_owner=0:0 -d "$root" "$dir/root.img" "${mib}M" || return 1
  rm -rf "$root"
}

# What the guest does at boot: a fixed machine id (no first-boot presets), a volatile journal, no
# login prompts, the user whose manager runs from boot (linger), and the job service that mounts
# the host's share (9p) and runs its guest-job.sh, whose output also goes to the serial console.
_vm_customize() {
  local root=$1
  echo memrelease-vm >"$root/etc/hostname"
  echo 5d1ea5e5bee7a1a5c0ffee0000000001 >"$root/etc/machine-id"
  mkdir -p "$root/etc/systemd/journald.conf.d"
  printf '[Journal]\nStorage=volatile\nForwardToConsole=no\n' \
    >"$root/etc/systemd/journald.conf.d/memrelease-vm.conf"
  # Under TCG each process a unit starts costs seconds: what a test guest does not need is masked.
  local unit
  for unit in serial-getty@ttyS0.service getty@tty1.service e2scrub_reap.service \
    apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer e2scrub_all.timer fstrim.timer \
    systemd-update-utmp.service systemd-update-utmp-runlevel.service systemd-modules-load.service \
    modprobe@dm_mod.service modprobe@drm.service modprobe@fuse.service modprobe@loop.service \
    modprobe@configfs.service modprobe@efi_pstore.service; do
    ln -sf /dev/null "$root/etc/systemd/system/$unit"
  done
  chroot "$root" useradd -m -u "$VM_UID" -s /bin/bash "$VM_USER"
  mkdir -p "$root/var/lib/systemd/linger" "$root/mnt/host"
  touch "$root/var/lib/systemd/linger/$VM_USER"
  cat >"$root/etc/systemd/system/memrelease-vm-job.service" <<UNIT
[Unit]
Description=memrelease test job from the host's share
After=multi-user.target user@$VM_UID.service systemd-oomd.service
Wants=user@$VM_UID.service

[Service]
Type=oneshot
ExecStart=/bin/sh -c 'mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 host /mnt/host && exec bash /mnt/host/guest-job.sh'
StandardOutput=journal+console
StandardError=journal+console
TimeoutStartSec=infinity

[Install]
WantedBy=multi-user.target
UNIT
  mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
  ln -sf ../memrelease-vm-job.service \
    "$root/etc/systemd/system/multi-user.target.wants/memrelease-vm-job.service"
  ln -sf /lib/systemd/system/multi-user.target "$root/etc/systemd/system/default.target"
  # /etc and /var are up to date with /usr (the packages' scripts did the work): no ldconfig,
  # hwdb or catalogue update at each boot, which takes tens of seconds under TCG.
  local stamp
  stamp=$(stat -c %.9Y "$root/usr" | tr -d .)
  echo "TIMESTAMP_NSEC=$stamp" >"$root/etc/.updated"
  echo "TIMESTAMP_NSEC=$stamp" >"$root/var/.updated"
  touch -r "$root/usr" "$root/etc/.updated" "$root/var/.updated"
}
