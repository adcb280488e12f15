using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Drawing;
using System.Drawing.Imaging;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Threading;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The window's way to post to its window thread while its handle lives. The window closes
    /// it before its handle goes. The post itself is made outside the gate's lock, so that
    /// closing never waits for a post under way (the toolkit may hold its own lock then); a post
    /// that meets the handle going fails, and what one that slipped through does checks that
    /// its window is still there.
    /// </summary>
    internal sealed class WindowGate
    {
        private readonly object sync = new object();
        private System.Windows.Forms.Control target;

        public void Open(System.Windows.Forms.Control control)
        {
            lock (sync)
            {
                target = control;
            }
        }

        public void Close()
        {
            lock (sync)
            {
                target = null;
            }
        }

        public bool Post(Action action)
        {
            System.Windows.Forms.Control control;
            lock (sync)
            {
                control = target;
            }
            if (control == null)
            {
                return false;
            }
            try
            {
                control.BeginInvoke(action);
                return true;
            }
            catch (InvalidOperationException)
            {
                // The handle went meanwhile.
                return false;
            }
        }
    }

    /// <summary>What a camera session reports to its window, on the window thread.</summary>
    internal interface ICameraView
    {
        void ShowSettings(CameraSettings settings);
        void ShowFailure(string message);
        void ShowLost(string message);
        void ShowGone(string message);
        void ShowReconnected(SettingsReport replay);
        // A converted frame waits in SessionView.TakeNext.
        void ShowFrame();
    }

    /// <summary>
    /// A frame converted for the screen: BGRA pixels in native memory. The session's thread only
    /// writes the memory; the bitmap the toolkit paints it through is made, used and disposed by
    /// the window thread while the window holds the buffer, since libgdiplus is not safe from two
    /// threads.
    /// </summary>
    internal sealed class LiveBuffer : IDisposable
    {
        private IntPtr memory;
        private long capacity;
        // Window thread only.
        private Bitmap bitmap;

        // Rows of Width pixels, four bytes each.
        public int Width { get; private set; }
        public int Height { get; private set; }
        public Placement Placement { get; set; }
        public ViewFrame Frame { get; set; }
        // Why the frame is not shown ("not supported: <name>"); null when it is.
        public string Refused { get; set; }
        // Stopwatch ticks when the frame reached the window's side.
        public long Arrived { get; set; }
        // The same frame drawn anew (another zoom, say), not a new one.
        public bool Redrawn { get; set; }
        public HistogramReading Histogram { get; set; }
        // The frame's chunk values, names with values as the device gives them; null for none.
        public KeyValuePair<string, string>[] Chunks { get; set; }

        public IntPtr Memory
        {
            get { return memory; }
        }

        public long Pixels
        {
            get { return (long)Width * Height; }
        }

        // Room for width x height pixels; the memory is allocated anew only when it grows. The
        // session's thread, with the buffer in its hands.
        public IntPtr Prepare(int width, int height)
        {
            long needed = (long)width * height;
            if (needed > capacity)
            {
                FreeMemory();
                memory = Marshal.AllocHGlobal(new IntPtr(needed * 4));
                capacity = needed;
            }
            Width = width;
            Height = height;
            return memory;
        }

        // The toolkit's view of the pixels, for painting. Window thread only.
        public Bitmap WindowBitmap()
        {
            WindowThread.Require("a live frame's bitmap");
            if (bitmap == null)
            {
                bitmap = new Bitmap(Width, Height, Width * 4, PixelFormat.Format32bppRgb, memory);
            }
            return bitmap;
        }

        // Before the window hands the buffer back. Window thread only.
        public void ReleaseWindowBitmap()
        {
            if (bitmap != null)
            {
                WindowThread.Require("a live frame's bitmap");
                bitmap.Dispose();
                bitmap = null;
            }
        }

        // Any thread when the window never held the buffer; the window thread when it does.
        public void Dispose()
        {
            ReleaseWindowBitmap();
            FreeMemory();
        }

        private void FreeMemory()
        {
            if (memory != IntPtr.Zero)
            {
                Marshal.FreeHGlobal(memory);
                memory = IntPtr.Zero;
                capacity = 0;
            }
        }
    }

    /// <summary>
    /// The window's side of its camera session: passes what the session reports on to the
    /// window thread, and converts each frame on the session's thread, at the size and part the
    /// window shows, into a screen buffer. Buffers take turns: one written here, up to four
    /// waiting for the window, and the one on screen. The waiting ones let the window catch up
    /// after a short stall (a loaded machine's scheduling, say) instead of passing frames over; a
    /// frame beyond them replaces the oldest waiting one, and the window passes over frames that
    /// waited longer than 50 ms while newer ones wait; both count as dropped. So the session's
    /// thread never waits for the window, and what it shows is at most four frames old and has
    /// waited at most 50 ms, or is the newest.
    /// </summary>
    internal sealed class SessionView : ICameraSessionObserver
    {
        private const int Waiting = 4;
        private const int Buffers = Waiting + 2;
        // A frame that waited longer is passed over for a newer one.
        private const int OldestShownMilliseconds = 50;
        private const int HistogramMilliseconds = 200;
        // As often as the window refreshes its frame counts.
        private const int ChunkMilliseconds = 200;

        private readonly object sync = new object();
        private readonly WindowGate gate;
        private readonly ICameraView view;
        private readonly LiveImage image;
        private readonly Stack<LiveBuffer> free = new Stack<LiveBuffer>();
        private CameraSession session;
        private readonly Queue<LiveBuffer> pending = new Queue<LiveBuffer>();
        private bool posted;
        private bool closed;
        private int made;
        private long received, incomplete, bytes, dropped, skipped;
        private CameraView current;
        // Session thread only.
        private int lastWidth, lastHeight;
        private HistogramReading lastHistogram;
        private long histogramAt;
        private KeyValuePair<string, string>[] lastChunks;
        private long chunksAt;
        // The chunks the device can send, from the last settings reading; a frame carries the
        // enabled ones.
        private string[] chunkNames = new string[0];
        // The view pauses after the next frame (a single frame).
        private int pauseAfterNext;

        public SessionView(WindowGate gate, ICameraView view, LiveImage image)
        {
            this.gate = gate;
            this.view = view;
            this.image = image;
        }

        // The session whose thread draws a redraw asked for between frames.
        public void Attach(CameraSession session)
        {
            this.session = session;
        }

        // The view the newest frame came through, which holds it; null before the first.
        public CameraView CurrentView
        {
            get { return Volatile.Read(ref current); }
        }

        public long Received
        {
            get { return Interlocked.Read(ref received) + Interlocked.Read(ref skipped); }
        }

        public long Incomplete
        {
            get { return Interlocked.Read(ref incomplete); }
        }

        public long Bytes
        {
            get { return Interlocked.Read(ref bytes); }
        }

        // Frames the window never showed: replaced while waiting for it, or passed over by the
        // view while the session's thread was converting.
        public long Dropped
        {
            get { return Interlocked.Read(ref dropped) + Interlocked.Read(ref skipped); }
        }

        public void SettingsRead(CameraSettings settings)
        {
            Volatile.Write(ref chunkNames, settings.Chunks);
            gate.Post(() => view.ShowSettings(settings));
        }

        public void Failed(string message)
        {
            gate.Post(() => view.ShowFailure(message));
        }

        public void Lost(string message)
        {
            gate.Post(() => view.ShowLost(message));
        }

        public void Gone(string message)
        {
            gate.Post(() => view.ShowGone(message));
        }

        public void Reconnected(SettingsReport replay)
        {
            gate.Post(() => view.ShowReconnected(replay));
        }

        public void FrameArrived(CameraFrame frame)
        {
            long arrived = Stopwatch.GetTimestamp();
            CameraView source = frame.View;
            int width = frame.Width, height = frame.Height;
            Interlocked.Increment(ref received);
            if (!frame.Complete)
            {
                Interlocked.Increment(ref incomplete);
            }
            Interlocked.Add(ref bytes, frame.Length);
            Interlocked.Exchange(ref skipped, frame.Skipped);
            Volatile.Write(ref current, source);
            lastChunks = ChunksOf(frame);
            frame.Release();
            lastWidth = width;
            lastHeight = height;
            Draw(source, width, height, arrived, false);
            if (Interlocked.Exchange(ref pauseAfterNext, 0) != 0 && session != null)
            {
                session.Pause();
            }
        }

        // The one place a frame's chunk values are taken, on the session's thread, before the
        // frame goes back: the window shows them beside the frame counts, which it refreshes a
        // few times a second, so they are read no more often than that. The same array while
        // unchanged, so that the window's line is not set again.
        private KeyValuePair<string, string>[] ChunksOf(CameraFrame frame)
        {
            long now = Stopwatch.GetTimestamp();
            if (lastChunks != null && (now - chunksAt) * 1000 / Stopwatch.Frequency < ChunkMilliseconds)
            {
                return lastChunks;
            }
            chunksAt = now;
            string[] names = Volatile.Read(ref chunkNames);
            var values = new List<KeyValuePair<string, string>>();
            foreach (string name in names)
            {
                double? value = frame.View == null ? null : frame.View.Chunk(name);
                if (value.HasValue)
                {
                    values.Add(new KeyValuePair<string, string>(name, value.Value.ToString("R", CultureInfo.InvariantCulture)));
                }
            }
            if (lastChunks != null && Same(lastChunks, values))
            {
                return lastChunks;
            }
            return values.ToArray();
        }

        private static bool Same(KeyValuePair<string, string>[] shown, List<KeyValuePair<string, string>> values)
        {
            if (shown.Length != values.Count)
            {
                return false;
            }
            for (int i = 0; i < shown.Length; i++)
            {
                if (shown[i].Key != values[i].Key || shown[i].Value != values[i].Value)
                {
                    return false;
                }
            }
            return true;
        }

        // Shows one more frame, then pauses the session's view.
        public void PauseAfterNextFrame()
        {
            Interlocked.Exchange(ref pauseAfterNext, 1);
        }

        // The window's zoom, turn or size changed: the held frame is drawn anew on the session's
        // thread, also when no new frame comes.
        public void RequestRedraw()
        {
            CameraSession s = session;
            if (s != null)
            {
                s.Redraw(v =>
                {
                    if (lastWidth > 0 && v == Volatile.Read(ref current))
                    {
                        Draw(v, lastWidth, lastHeight, Stopwatch.GetTimestamp(), true);
                    }
                });
            }
        }

        // The oldest converted frame waiting, now the window's; null when none waits. `more`
        // says that others wait after it, which the window paints next.
        public LiveBuffer TakeNext(out bool more)
        {
            long now = Stopwatch.GetTimestamp();
            lock (sync)
            {
                // Waiting frames are for catching up after a stall; a window that stays slower
                // than the camera gets the newer ones instead of a queue of old ones.
                while (pending.Count > 1 &&
                       (now - pending.Peek().Arrived) * 1000 / Stopwatch.Frequency > OldestShownMilliseconds)
                {
                    Drop(pending.Dequeue());
                }
                LiveBuffer taken = pending.Count > 0 ? pending.Dequeue() : null;
                more = pending.Count > 0;
                posted = more;
                return taken;
            }
        }

        // The window hands back a buffer it no longer shows.
        public void Release(LiveBuffer buffer)
        {
            lock (sync)
            {
                if (!closed)
                {
                    free.Push(buffer);
                    return;
                }
            }
            buffer.Dispose();
        }

        // The session has been stopped: no more frames, and the buffers it made go, but the one
        // the window shows, which goes when the window lets go of it.
        public void Close(bool windowGone)
        {
            lock (sync)
            {
                closed = true;
                while (free.Count > 0)
                {
                    free.Pop().Dispose();
                }
                while (pending.Count > 0)
                {
                    pending.Dequeue().Dispose();
                }
            }
        }

        private void Draw(CameraView source, int width, int height, long arrived, bool redrawn)
        {
            LiveImage.ViewState state = image.State;
            if (source == null || width <= 0 || height <= 0 || state == null)
            {
                return;
            }
            Placement placement = Placement.Compute(width, height, state);
            LiveBuffer buffer = Take();
            if (buffer == null)
            {
                return;
            }
            bool handed = false;
            try
            {
                IntPtr pixels = buffer.Prepare(placement.TargetWidth, placement.TargetHeight);
                string refused;
                ViewFrame shown = source.Convert(placement.Region, pixels, buffer.Pixels, out refused);
                if (shown.Size == 0)
                {
                    return;
                }
                buffer.Placement = placement;
                buffer.Frame = shown;
                buffer.Refused = refused;
                buffer.Arrived = arrived;
                buffer.Redrawn = redrawn;
                buffer.Histogram = state.Histogram && refused == null ? Histogram(source) : null;
                buffer.Chunks = lastChunks;
                handed = true;
                Publish(buffer);
            }
            finally
            {
                if (!handed)
                {
                    Release(buffer);
                }
            }
        }

        // At most five a second: the histogram reads every pixel of the frame.
        private HistogramReading Histogram(CameraView source)
        {
            long now = Stopwatch.GetTimestamp();
            if (lastHistogram == null ||
                (now - histogramAt) * 1000 / Stopwatch.Frequency >= HistogramMilliseconds)
            {
                lastHistogram = source.Histogram();
                histogramAt = now;
            }
            return lastHistogram;
        }

        private LiveBuffer Take()
        {
            lock (sync)
            {
                if (closed)
                {
                    return null;
                }
                if (free.Count > 0)
                {
                    return free.Pop();
                }
                if (made >= Buffers)
                {
                    return null;
                }
                made++;
            }
            return new LiveBuffer();
        }

        // A waiting frame the window will not show. Under the lock.
        private void Drop(LiveBuffer buffer)
        {
            if (!buffer.Redrawn)
            {
                Interlocked.Increment(ref dropped);
            }
            free.Push(buffer);
        }

        private void Publish(LiveBuffer buffer)
        {
            bool post;
            lock (sync)
            {
                if (closed)
                {
                    buffer.Dispose();
                    return;
                }
                if (pending.Count >= Waiting)
                {
                    Drop(pending.Dequeue());
                }
                pending.Enqueue(buffer);
                post = !posted;
                posted = true;
            }
            if (post && !gate.Post(() => view.ShowFrame()))
            {
                lock (sync)
                {
                    posted = false;
                }
            }
        }
    }
}
