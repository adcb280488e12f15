using System;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Construction and finalization bookkeeping of one dialog class: ids, and the counts that
    /// tell whether the runtime has reclaimed the objects.
    /// </summary>
    internal sealed class DialogCounters
    {
#if ORVIX_TEST_HOOKS
        // Names the constructor's fault.
        private readonly string prefix;
#endif
        private int nextId;
        private int created;
        private int finalized;

        public DialogCounters(string prefix)
        {
#if ORVIX_TEST_HOOKS
            this.prefix = prefix;
#endif
        }

        public int Created
        {
            get { return Volatile.Read(ref created); }
        }

        public int Finalized
        {
            get { return Volatile.Read(ref finalized); }
        }

        // Runs the constructor's scripted fault (test builds), then hands out the new object's id.
        public int Construct(object dialog)
        {
#if ORVIX_TEST_HOOKS
            try
            {
                ComponentFaults.Check(prefix + ".ctor");
            }
            catch
            {
                // The runtime would still finalize the half-built object; keep the counts
                // balanced.
                GC.SuppressFinalize(dialog);
                throw;
            }
#endif
            Interlocked.Increment(ref created);
            return Interlocked.Increment(ref nextId);
        }

        public void NoteFinalized()
        {
            Interlocked.Increment(ref finalized);
        }
    }
}
