#!/usr/bin/env bash
# kdw2 slowed between its last copy and the swap (each fsync and rename held
# back), while a mailer appends a numbered line every few milliseconds: its
# lines stay in their order, each once, and the purge is done.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/purge_lib.sh"

command -v strace >/dev/null || { echo "SKIP: no strace"; finish; exit 0; }

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg
order_trials "${KDW_ORDER_TRIALS:-70}" 2000 -e trace=fsync,renameat2 \
  -e inject=fsync:delay_exit=20000 -e inject=renameat2:delay_enter=20000
[ "$purged" -eq "$trials" ] || fail "only $purged of the purges were done"

finish
