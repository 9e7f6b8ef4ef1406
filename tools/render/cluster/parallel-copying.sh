parallel --sshlogin render1,render2,: --trc wet/{/.}.flac \
    vorra-kelm-render --quiet --format flac --out-dir wet {} ::: dry/*
