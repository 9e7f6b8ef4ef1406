#!/bin/bash
# Both GNU parallel recipes of the README, as they are, over ssh: an sshd started here on
# a free port of 127.0.0.1, with a host key and a user key of its own in the scratch
# folder, serves two machines, render1 and render2, each with a home of its own and the
# renderer on its PATH. The shared-folder recipe renders into the folder where it runs;
# the copying one copies inputs into each machine's home and brings the results back.
# Both come out as the batch mode renders, and each machine rendered its part.
set -euo pipefail
render=${VORRA_RENDER:?the path of vorra-kelm-render}
. "$(dirname "$0")/cluster_support.sh"
skip_unless_root
readme_shows parallel-shared-folder.sh
readme_shows parallel-copying.sh

harness_init
ssh_dir=$WORK/ssh
mkdir -p "$WORK/bin" "$ssh_dir" "$WORK/machines"
ln -s "$render" "$WORK/bin/vorra-kelm-render"
export PATH="$WORK/bin:$PATH" # the renderer installed here, for the `:` of the recipes
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
port=$(free_ports 1)
echo "[127.0.0.1]:$port $(cat "$ssh_dir/host_key.pub")" > "$ssh_dir/known_hosts"

# Every login runs as the machine its ssh config name says: in a home of its own, with
# the renderer installed, which notes down on which machine it ran.
mkdir "$WORK/machines/bin"
cat > "$WORK/machines/bin/vorra-kelm-render" <<RENDER
#!/bin/sh
echo "\$VORRA_MACHINE" >> "$WORK/machines/renders"
exec "$render" "\$@"
RENDER
cat > "$ssh_dir/machine.sh" <<MACHINE
#!/bin/bash
export HOME="$WORK/machines/\$VORRA_MACHINE" PATH="$WORK/machines/bin:/usr/bin:/bin"
mkdir -p "\$HOME" && cd "\$HOME"
eval "\$SSH_ORIGINAL_COMMAND"
MACHINE
chmod 755 "$ssh_dir/machine.sh" "$WORK/machines/bin/vorra-kelm-render"

cat > "$ssh_dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_dir/host_key
PidFile none
AuthorizedKeysFile $ssh_dir/user_key.pub
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
AcceptEnv VORRA_MACHINE
ForceCommand $ssh_dir/machine.sh
CONF

cat > "$ssh_dir/config" <<CONF
Host render1
    SetEnv VORRA_MACHINE=render1
Host render2
    SetEnv VORRA_MACHINE=render2
Host *
    HostName 127.0.0.1
    Port $port
    User $(id -un)
    IdentityFile $ssh_dir/user_key
    IdentitiesOnly yes
    UserKnownHostsFile $ssh_dir/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
    LogLevel ERROR
CONF
export PARALLEL_SSH="ssh -F $ssh_dir/config"

# sshd refuses to start without its privilege separation folder, which the system's
# ssh service would otherwise make.
[ -d /run/sshd ] || mkdir -m 755 /run/sshd
/usr/sbin/sshd -D -e -f "$ssh_dir/sshd_config" 2> "$WORK/sshd.log" &
harness_track $!
for _ in $(seq 50); do $PARALLEL_SSH render1 true 2>/dev/null && break; sleep 0.1; done
$PARALLEL_SSH render1 true || fail "sshd did not start:" "$(cat "$WORK/sshd.log")"

make_inputs "$WORK/inputs"
render_batch "$WORK/inputs"

# Runs a recipe in its own folder holding dry/; returns the folder.
run_recipe() {
    local folder=$WORK/${1%.sh}
    mkdir -p "$folder"
    cp -r "$WORK/inputs/dry" "$folder"
    rm -f "$WORK/machines/renders"
    (cd "$folder" && bash "$RECIPES/$1") || fail "$1 failed"
}
# Each machine was given renders to do.
machines_rendered() {
    for machine in render1 render2; do
        grep -qx $machine "$WORK/machines/renders" || fail "$machine rendered nothing in $1"
    done
}

run_recipe parallel-shared-folder.sh
same_as_batch "$WORK/parallel-shared-folder/wet"
machines_rendered parallel-shared-folder.sh

run_recipe parallel-copying.sh
same_as_batch "$WORK/parallel-copying/wet"
machines_rendered parallel-copying.sh
# What was copied to a machine is removed there once its result is back.
leftovers=$(find "$WORK/machines/render1" "$WORK/machines/render2" -type f)
[ -z "$leftovers" ] || fail "copies left on the machines:" "$leftovers"
echo "12 files through both GNU parallel recipes over ssh equal the batch renders"
