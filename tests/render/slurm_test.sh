#!/bin/bash
# The README's Slurm array job, submitted as it is to a real Slurm: a controller and a
# node daemon making this machine a cluster of one node with its cores, authenticated
# by munge, each started here with its configuration, state and spool in the scratch
# folder. The array renders a folder of mixed inputs as the batch mode does, each task
# its own share; a task killed mid-file leaves no output under the file's name, the
# rerun renders what is missing and removes the dead render's partial file, and a
# third run renders nothing and says so.
set -euo pipefail
render=${VORRA_RENDER:?the path of vorra-kelm-render}
. "$(dirname "$0")/cluster_support.sh"
skip_unless_root
readme_shows slurm-array.sh

harness_init
trap 'cancel_jobs || true; harness_cleanup' EXIT
chmod 755 "$WORK" # munged wants every folder above its socket open to all
mkdir -p "$WORK/bin" "$WORK/munge" "$WORK/run" "$WORK/log" "$WORK/slurm/state" "$WORK/slurm/spool"
chmod 700 "$WORK/munge"
ln -s "$render" "$WORK/bin/vorra-kelm-render"
export PATH="$WORK/bin:$PATH" # the jobs inherit it: the renderer installed on the node

# munge, with a key of its own.
head -c 1024 /dev/urandom > "$WORK/munge/munge.key"
chmod 600 "$WORK/munge/munge.key"
socket=$WORK/run/munge.socket
/usr/sbin/munged --foreground --key-file="$WORK/munge/munge.key" --socket="$socket" \
    --pid-file="$WORK/run/munged.pid" --seed-file="$WORK/munge/seed" 2> "$WORK/log/munged.log" &
harness_track $!
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done

# Slurm: this machine, under its own name, as the one node of the cluster.
node=$(hostname -s)
export SLURM_CONF=$WORK/slurm/slurm.conf
read -r controller_port node_port < <(free_ports 2)
cat > "$SLURM_CONF" <<CONF
ClusterName=vorra-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$WORK/slurm/state
SlurmdSpoolDir=$WORK/slurm/spool
SlurmctldPidFile=$WORK/run/slurmctld.pid
SlurmdPidFile=$WORK/run/slurmd.pid
SlurmctldLogFile=$WORK/log/slurmctld.log
SlurmdLogFile=$WORK/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
# Each task bound to the cores it was given, which is what the renderer counts.
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=all Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
/usr/sbin/slurmctld -D -i > "$WORK/log/slurmctld.out" 2>&1 &
harness_track $!
/usr/sbin/slurmd -D > "$WORK/log/slurmd.out" 2>&1 &
harness_track $!
for _ in $(seq 100); do [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break; sleep 0.2; done
[ "$(sinfo -h -o %T)" = idle ] || { cat "$WORK"/log/*; exit 1; }

jobs=()
# Jobs cancelled before the daemons stop, so no task outlives the test.
cancel_jobs() {
    ((${#jobs[@]} > 0)) || return 0
    scancel "${jobs[@]}" 2>/dev/null || true
    local list
    list=$(IFS=,; echo "${jobs[*]}")
    for _ in $(seq 50); do [ -z "$(squeue -h -j "$list" 2>/dev/null)" ] && return 0; sleep 0.2; done
}

# The folder, with one file long enough to be killed in the middle of.
cluster=$WORK/cluster
make_inputs "$cluster"
sox -n -r 96000 -c 1 -b 16 "$cluster/dry/long.flac" synth 180 sine 220 vol 0.3
render_batch "$cluster"
# As many tasks as the node runs at once: a task that started after the render died
# would already remove its partial file, which is the rerun's to show.
tasks=$(($(nproc) < 4 ? $(nproc) : 4))
# Submits the array as $job (tasks of one core each, in place of the script's own
# sizes), its task logs named RUN-TASK.log.
submit() {
    run=$1
    job=$(cd "$cluster" && sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=1 \
        --output="$WORK/log/$run-%a.log" "$RECIPES/slurm-array.sh")
    jobs+=("$job")
}
wait_for_job() {
    for _ in $(seq 600); do [ -z "$(squeue -h -j "$job")" ] && return 0; sleep 0.1; done
    fail "job $job did not finish"
}
# Each task's exit code, as the scheduler sees it, in task order.
expect_exit_codes() {
    local codes
    codes=$(scontrol -o show job "$job" | sed -n 's/.*ArrayTaskId=\([0-9]*\) .*ExitCode=\([0-9:]*\).*/\1 \2/p' | sort -n | cut -d' ' -f2 | xargs)
    [ "$codes" = "$1" ] || fail "job $job's tasks exit with $codes, not $1; they said:" "$(cat "$WORK"/log/"$run"-*.log)"
}
# The same exit code for every task.
every_task() {
    local codes=()
    for ((t = 0; t < tasks; t++)); do codes+=("$1"); done
    echo "${codes[*]}"
}
files=("$cluster"/dry/*)

# The first run, its render of the long file killed as a dying node would kill it.
submit first
partial=""
for _ in $(seq 600); do
    under_way=("$cluster"/wet/.long.flac.partial-*)
    if [ -e "${under_way[0]}" ] && [ -z "$(squeue -h -t PD -j "$job")" ]; then
        partial=${under_way[0]##*/}
        break
    fi
    sleep 0.05
done
[ -n "$partial" ] || fail "the long file's render was not caught under way with every task started"
[[ $partial == ".long.flac.partial-$(hostname)-"* ]] || fail "'$partial' does not name this machine"
kill -9 "${partial##*-}"
wait_for_job
# The task whose render died exits as its shell reports a SIGKILL; the others rendered
# their shares.
expected=()
for ((k = 0; k < ${#files[@]}; k++)); do
    if [ "${files[k]##*/}" = long.flac ]; then long_task=$((k % tasks)); fi
done
for ((t = 0; t < tasks; t++)); do
    if [ $t = "$long_task" ]; then expected+=(137:0); else expected+=(0:0); fi
done
expect_exit_codes "${expected[*]}"
[ -f "$cluster/wet/$partial" ] || fail "the killed render's partial file is gone before the rerun"
[ ! -e "$cluster/wet/long.flac" ] || fail "the killed render left long.flac"

# The rerun renders what is missing, and the task that starts first removes the partial
# of the dead render: the folder holds the batch's files and nothing else. Every task
# finds outputs of its share there, so every task exits 1.
submit again
wait_for_job
expect_exit_codes "$(every_task 1:0)"
grep -q "removed '$cluster/wet/$partial', left by a render on this machine that died" "$WORK"/log/again-*.log \
    || fail "the rerun does not say it removed the partial file"
same_as_batch "$cluster/wet"

# A third run renders nothing, and each task names exactly the files of its share.
touch "$WORK/before-third"
submit third
wait_for_job
expect_exit_codes "$(every_task 1:0)"
[ -z "$(find "$cluster/wet" -newer "$WORK/before-third")" ] || fail "the third run wrote to the folder"
for ((t = 0; t < tasks; t++)); do
    for ((k = t; k < ${#files[@]}; k += tasks)); do
        name=${files[k]##*/}
        echo "vorra-kelm-render: '$cluster/wet/${name%.*}.flac' exists; --overwrite replaces it"
    done > "$WORK/expected-$t.log"
    diff -u "$WORK/expected-$t.log" <(grep -v ' files failed$' "$WORK/log/third-$t.log")
done
same_as_batch "$cluster/wet"
echo "${#files[@]} files through a Slurm array of $tasks tasks equal the batch renders"
