using System;
using System.Threading;

namespace OrvixManaged
{
    /// <summary>
    /// The camera library's watch, read on a thread of this object's own: cameras that arrive and
    /// depart are reported there, never on the caller's thread. Dispose returns at once; the
    /// thread stops the native watch (which waits for its round) by itself.
    /// </summary>
    public sealed class CameraWatcher : IDisposable
    {
        public delegate void Report(DiscoveredCamera camera, bool arrived);

        private const int PollMilliseconds = 200;

        private readonly Report report;
        private readonly int period;
        private volatile bool stopped;

        private CameraWatcher(int periodMilliseconds, Report report)
        {
            this.report = report;
            period = periodMilliseconds;
        }

        public static CameraWatcher Start(int periodMilliseconds, Report report)
        {
            if (report == null)
            {
                throw new ArgumentNullException("report");
            }
            var watcher = new CameraWatcher(periodMilliseconds, report);
            var thread = new Thread(watcher.Run);
            thread.IsBackground = true;
            thread.Name = "Camera watch";
            thread.Start();
            return watcher;
        }

        public void Dispose()
        {
            stopped = true;
        }

        private void Run()
        {
            ulong watch;
            try
            {
                watch = CameraEntry.WatchStart(period);
            }
            catch (InvalidOperationException)
            {
                // No watch: the list stays as the first discovery left it.
                return;
            }
            try
            {
                while (!stopped)
                {
                    string line = CameraEntry.WatchNext(watch, PollMilliseconds).TrimEnd('\n');
                    if (line.Length == 0 || stopped)
                    {
                        continue;
                    }
                    string[] fields = line.Split('\t');
                    DiscoveredCamera camera = CameraDiscovery.FromFields(fields, 1);
                    if (camera != null)
                    {
                        report(camera, fields[0] == "0");
                    }
                }
            }
            catch (Exception)
            {
                // A report nobody can take any more (its window went): the watch ends.
            }
            finally
            {
                CameraEntry.WatchStop(watch);
            }
        }
    }
}
