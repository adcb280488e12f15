# Sanitizer options for running OrvixGUI's tests on the embedded runtime. Source this file.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# - allow_user_segv_handler: the runtime turns faults in managed code into managed exceptions
#   through its own SIGSEGV handler.
# - detect_stack_use_after_return=0: the runtime's collector scans native stacks conservatively;
#   locals moved to a fake stack would hide references from it.
# - suppressions: the runtime's own copies of native stacks (asan.supp).
export ASAN_OPTIONS="allow_user_segv_handler=1:detect_stack_use_after_return=0:detect_leaks=1:abort_on_error=1:suppressions=$here/asan.supp"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
