using System;
using System.Threading;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The one thread that creates and touches the dialog windows. It runs a message loop for
    /// the whole process, so modeless windows stay responsive whatever the host's threads do;
    /// those threads hand their work over and wait for it.
    /// </summary>
    internal static class UiThread
    {
        private static readonly object sync = new object();
        // A window-less control created on the thread, through which work is handed over.
        private static Control marshal;

        // The thread's managed id once it runs; 0 before.
        private static int threadId;

        public static bool OnWindowThread
        {
            get
            {
                int id = Volatile.Read(ref threadId);
                return id != 0 && id == Thread.CurrentThread.ManagedThreadId;
            }
        }

        public static void Run(Action action)
        {
            Control target = Marshal();
            if (!target.InvokeRequired)
            {
                action();
                return;
            }
            Exception failure = null;
            target.Invoke((MethodInvoker)delegate
            {
                try
                {
                    action();
                }
                catch (Exception e)
                {
                    failure = e;
                }
            });
            if (failure != null)
            {
                // The same exception object, so the host sees its own type and message.
                throw failure;
            }
        }

        public static T Run<T>(Func<T> function)
        {
            T result = default(T);
            Run(() => { result = function(); });
            return result;
        }

        // For finalizers: queued, never waited for. Does nothing before the thread exists.
        public static void Post(Action action)
        {
            Control target;
            lock (sync)
            {
                target = marshal;
            }
            if (target != null)
            {
                target.BeginInvoke(action);
            }
        }

        private static Control Marshal()
        {
            lock (sync)
            {
                if (marshal == null)
                {
                    marshal = Start();
                }
                return marshal;
            }
        }

        private static Exception Innermost(Exception e)
        {
            while (e.InnerException != null)
            {
                e = e.InnerException;
            }
            return e;
        }

        private static Control Start()
        {
            QuietConsole.Install();
            Control created = null;
            Exception failure = null;
            var ready = new ManualResetEvent(false);
            var thread = new Thread(() =>
            {
                Volatile.Write(ref threadId, Thread.CurrentThread.ManagedThreadId);
                try
                {
                    created = new Control();
                    created.CreateControl();
                    IntPtr handle = created.Handle;
                    GC.KeepAlive(handle);
                }
                catch (Exception e)
                {
                    failure = e;
                }
                ready.Set();
                if (failure == null)
                {
                    Application.Run();
                }
            });
            // The host decides when the process ends; open windows do not keep it alive.
            thread.IsBackground = true;
            thread.Name = "Orvix dialog windows";
            thread.Start();
            ready.WaitOne();
            ready.Close();
            if (failure != null)
            {
                throw new InvalidOperationException(
                    "cannot open windows on display '" + Environment.GetEnvironmentVariable("DISPLAY") +
                    "': " + failure.Message + " " + Innermost(failure).Message, failure);
            }
            return created;
        }
    }
}
