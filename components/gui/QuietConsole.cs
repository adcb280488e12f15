using System;
using System.IO;
using System.Text;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Keeps what Windows Forms' X11 driver says of the X input method off the host's standard
    /// error: with an XMODIFIERS that Xlib refuses, or an input method that is not running, it
    /// writes such a line in every process that opens a window, and the host asked for none of
    /// it. Every other line passes through unchanged; only the runtime's Console.Error is wrapped,
    /// never the process's stderr itself.
    /// </summary>
    internal sealed class QuietConsole : TextWriter
    {
        private static readonly string[] Noise =
        {
            "X does not support your locale",
            "Could not set X locale modifiers",
            "Could not get XIM",
            "Could not get XIC",
            "Could not get XIC values",
        };

        private static readonly object sync = new object();
        private static bool installed;

        private readonly TextWriter inner;

        private QuietConsole(TextWriter inner)
        {
            this.inner = inner;
        }

        // Before the window thread starts, once per process.
        public static void Install()
        {
            lock (sync)
            {
                if (installed)
                {
                    return;
                }
                installed = true;
                Console.SetError(TextWriter.Synchronized(new QuietConsole(Console.Error)));
            }
        }

        public override Encoding Encoding
        {
            get { return inner.Encoding; }
        }

        public override IFormatProvider FormatProvider
        {
            get { return inner.FormatProvider; }
        }

        public override string NewLine
        {
            get { return inner.NewLine; }
            set { inner.NewLine = value; }
        }

        public override void Write(char value)
        {
            inner.Write(value);
        }

        public override void Write(string value)
        {
            inner.Write(value);
        }

        public override void Write(char[] buffer, int index, int count)
        {
            inner.Write(buffer, index, count);
        }

        public override void WriteLine(string value)
        {
            if (Array.IndexOf(Noise, value) < 0)
            {
                inner.WriteLine(value);
            }
        }

        public override void WriteLine()
        {
            inner.WriteLine();
        }

        public override void Flush()
        {
            inner.Flush();
        }
    }
}
