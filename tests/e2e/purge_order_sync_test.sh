#!/usr/bin/env bash
# The new log cannot be written out once it holds the log's name (EIO on its
# fsync), so the purge undoes itself, while a mailer appends a numbered line
# every few milliseconds: its lines stay in their order, each once. The swaps
# are slowed, so that the writer writes into both files around each of them.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/purge_lib.sh"

command -v strace >/dev/null || { echo "SKIP: no strace"; finish; exit 0; }

cd "$WORK"
printf 'Purge 3\n' > kdw.cfg
order_trials "${KDW_ORDER_TRIALS:-70}" 2000 -P test.log -P "$WORK/test.log" \
  -e trace=fsync,renameat2 -e inject=fsync:error=EIO:when=1 \
  -e inject=renameat2:delay_enter=20000
[ "$undone" -eq "$trials" ] || fail "only $undone of the purges were undone"

finish
