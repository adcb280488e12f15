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
        private readonly string prefix;
        private int nextId;
        private int created;
        private int finalized;

        public DialogCounters(string prefix)
        {
            this.prefix = prefix;
        }

        public int Created
        {
            get { return Volatile.Read(ref created); }
        }

        public int Finalized
        {
            get { return Volatile.Read(ref finalized); }
        }

        // Runs the constructor's scripted fault, then hands out the new object's id.
        public int Construct(object dialog)
        {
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
            Interlocked.Increment(ref created);
            return Interlocked.Increment(ref nextId);
        }

        public void NoteFinalized()
        {
            Interlocked.Increment(ref finalized);
        }
    }
}
