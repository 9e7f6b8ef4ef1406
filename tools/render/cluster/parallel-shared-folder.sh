parallel --sshlogin render1,render2,: --workdir . \
    vorra-kelm-render --quiet --format flac --out-dir wet {} ::: dry/*
