#!/bin/bash
#SBATCH --array=0-15
#SBATCH --cpus-per-task=8
# Task i renders files i, i+16, i+32, ... of the folder.
files=(dry/*)
mine=()
for ((k = SLURM_ARRAY_TASK_ID; k < ${#files[@]}; k += SLURM_ARRAY_TASK_COUNT)); do
    mine+=("${files[k]}")
done
((${#mine[@]} > 0)) || exit 0 # more tasks than files
vorra-kelm-render --quiet --format flac --out-dir wet "${mine[@]}"
