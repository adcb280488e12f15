using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Drawing;
using System.Globalization;
using System.IO;
using System.Text;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// Where a frame lands on the live image: the part shown, in the coordinates of the frame as
    /// turned for display, the size it is converted to, and where that sits in the control.
    /// Converted frames carry the placement they were drawn with, so that a point on the screen
    /// maps to the frame pixel actually shown there.
    /// </summary>
    internal sealed class Placement
    {
        public int FrameWidth, FrameHeight, Flags;
        // The shown part of the turned frame.
        public int SourceX, SourceY, SourceWidth, SourceHeight;
        public int TargetWidth, TargetHeight, OffsetX, OffsetY;
        // The same part in frame pixels, for the converter.
        public ViewRegion Region;
        // Screen pixels per frame pixel.
        public double Scale;

        public bool Turned
        {
            get { return (Flags & ViewRegion.Rotate90) != 0; }
        }

        // Width and height of the frame as shown, turned.
        public static Size Shown(int frameWidth, int frameHeight, int flags)
        {
            return (flags & ViewRegion.Rotate90) != 0 ? new Size(frameHeight, frameWidth)
                                                      : new Size(frameWidth, frameHeight);
        }

        public static Placement Compute(int frameWidth, int frameHeight, LiveImage.ViewState state)
        {
            Size shown = Shown(frameWidth, frameHeight, state.Flags);
            int clientWidth = Math.Max(1, state.ClientWidth), clientHeight = Math.Max(1, state.ClientHeight);
            double scale = state.Fit ? Math.Min((double)clientWidth / shown.Width, (double)clientHeight / shown.Height)
                                     : state.Scale;
            var p = new Placement { FrameWidth = frameWidth, FrameHeight = frameHeight, Flags = state.Flags, Scale = scale };
            double visibleWidth = Math.Min(shown.Width, clientWidth / scale);
            double visibleHeight = Math.Min(shown.Height, clientHeight / scale);
            double centreX = state.Fit ? shown.Width / 2.0 : state.CentreX;
            double centreY = state.Fit ? shown.Height / 2.0 : state.CentreY;
            // On whole pixels, so that 1:1 is exactly that.
            double left = Math.Floor(Clamp(centreX - visibleWidth / 2, 0, shown.Width - visibleWidth));
            double top = Math.Floor(Clamp(centreY - visibleHeight / 2, 0, shown.Height - visibleHeight));
            p.SourceX = Math.Min(shown.Width - 1, (int)Math.Floor(left));
            p.SourceY = Math.Min(shown.Height - 1, (int)Math.Floor(top));
            p.SourceWidth = Math.Max(1, Math.Min(shown.Width - p.SourceX, (int)Math.Ceiling(left + visibleWidth - 1e-9) - p.SourceX));
            p.SourceHeight = Math.Max(1, Math.Min(shown.Height - p.SourceY, (int)Math.Ceiling(top + visibleHeight - 1e-9) - p.SourceY));
            p.TargetWidth = Math.Max(1, Math.Min(clientWidth, (int)Math.Round(p.SourceWidth * scale)));
            p.TargetHeight = Math.Max(1, Math.Min(clientHeight, (int)Math.Round(p.SourceHeight * scale)));
            p.OffsetX = (clientWidth - p.TargetWidth) / 2;
            p.OffsetY = (clientHeight - p.TargetHeight) / 2;
            Point a = p.FrameOf(p.SourceX, p.SourceY);
            Point b = p.FrameOf(p.SourceX + p.SourceWidth - 1, p.SourceY + p.SourceHeight - 1);
            p.Region = new ViewRegion
            {
                X = Math.Min(a.X, b.X),
                Y = Math.Min(a.Y, b.Y),
                Width = Math.Abs(a.X - b.X) + 1,
                Height = Math.Abs(a.Y - b.Y) + 1,
                TargetWidth = p.TargetWidth,
                TargetHeight = p.TargetHeight,
                Flags = state.Flags | (state.MarkClipped ? ViewRegion.MarkClipped : 0),
            };
            return p;
        }

        // The frame pixel under a point of the control; false off the picture.
        public bool ToFrame(Point point, out Point pixel)
        {
            pixel = Point.Empty;
            long x = point.X - OffsetX, y = point.Y - OffsetY;
            if (x < 0 || y < 0 || x >= TargetWidth || y >= TargetHeight)
            {
                return false;
            }
            // The converter's own sampling: the source pixel nearest each target pixel's centre.
            int shownX = SourceX + (int)((2 * x + 1) * SourceWidth / (2L * TargetWidth));
            int shownY = SourceY + (int)((2 * y + 1) * SourceHeight / (2L * TargetHeight));
            pixel = FrameOf(shownX, shownY);
            return true;
        }

        // Where a point of the turned frame (fractions kept) sits in the control.
        public PointF ToScreen(double shownX, double shownY)
        {
            return new PointF((float)(OffsetX + (shownX - SourceX) * TargetWidth / SourceWidth),
                              (float)(OffsetY + (shownY - SourceY) * TargetHeight / SourceHeight));
        }

        // A pixel of the turned frame in the frame's own coordinates: undoes the quarter turn,
        // then the mirror and the flip.
        private Point FrameOf(int shownX, int shownY)
        {
            int x = shownX, y = shownY;
            if (Turned)
            {
                x = shownY;
                y = FrameHeight - 1 - shownX;
            }
            if ((Flags & ViewRegion.Mirror) != 0)
            {
                x = FrameWidth - 1 - x;
            }
            if ((Flags & ViewRegion.Flip) != 0)
            {
                y = FrameHeight - 1 - y;
            }
            return new Point(x, y);
        }

        private static double Clamp(double value, double low, double high)
        {
            return value < low ? low : value > high ? high : value;
        }
    }

    /// <summary>
    /// The control window's live image: paints the newest frame its session view converted, as
    /// it is (no scaling on the window thread), and lets the user fit it to the window or show
    /// it 1:1, zoom with the wheel around the cursor, pan by dragging, read the pixel under the
    /// cursor in the sensor's units, see a histogram with clipped pixels marked, and mirror or
    /// turn the display (never the device). Everything here runs on the window thread.
    /// </summary>
    internal interface IShownFrames
    {
        // The frame to show now, converted for `state`; null when there is none. Window thread.
        LiveBuffer Draw(LiveImage.ViewState state);
        // A pixel of that frame in the sensor's units; null outside it.
        PixelReading ReadPixel(int x, int y);
    }

    internal sealed class LiveImage : Control, IMessageFilter
    {
        private const int WheelMessage = 0x020A;
        private const double WheelStep = 1.25;
        private const double MaximumScale = 32;
        private const int RateMilliseconds = 2000;
        private const int QuietMilliseconds = 1000;

        /// <summary>What the session's thread converts for: read there, replaced here.</summary>
        internal sealed class ViewState
        {
            public bool Fit = true;
            public double Scale = 1;
            // The centre of the shown part, in the turned frame's pixels.
            public double CentreX, CentreY;
            public int Flags;
            public bool MarkClipped;
            public bool Histogram;
            public int ClientWidth, ClientHeight;

            public ViewState Copy()
            {
                return (ViewState)MemberwiseClone();
            }
        }

        private readonly Queue<long[]> samples = new Queue<long[]>();
        private ViewState state = new ViewState();
        private SessionView source;
        private LiveBuffer shown;
        // Frames shown instead of the session's (a recording played back), and the session's
        // frame kept aside meanwhile, shown again when they go: a paused view draws no other.
        private IShownFrames played;
        private LiveBuffer liveShown;
        private int turns;
        private bool mirrored;
        private Point? dragFrom;
        // The region being drawn: where the drag began and where the pointer is.
        private Point? bandFrom;
        private Point bandTo;
        private bool filtering;
        private string zoomText = "";
        // Where the pixel readout was asked for last, so that it follows new frames.
        private Point? readAt;
        private long framesShown;
        private int lastShownAt;
        // The longest delay to the screen since the last statistics sample.
        private double delayMilliseconds;
        // The continuation of back-to-back paints that lets the timers run, and when it last did.
        private System.Windows.Forms.Timer timersTurn;
        private long timersRan;
        private HistogramReading histogram;
        private string pixelText = "";
        // Paints through memory shared with the X server where it can; null: the toolkit paints.
        private ScreenPainter painter;
        private bool shareWithServer = true;
#if ORVIX_TEST_HOOKS
        private int paintDelay, slowUntil;
#endif

        public LiveImage()
        {
            // Double-buffered when the toolkit paints: it uploads a large picture in parts, and
            // straight onto the window those parts would show a frame half new, half old.
            SetStyle(ControlStyles.AllPaintingInWmPaint | ControlStyles.UserPaint |
                     ControlStyles.OptimizedDoubleBuffer | ControlStyles.ResizeRedraw |
                     ControlStyles.Selectable, true);
            BackColor = Color.FromArgb(48, 0, 48);
            ForeColor = Color.White;
            Cursor = Cursors.Cross;
            Text = "";
        }

        // The pixel under the cursor or the histogram's counts changed.
        public event EventHandler ReadingChanged;

        // The zoom factor shown changed (ZoomText).
        public event EventHandler ZoomChanged;

        // A region drawn on the picture, in the frame's own pixels.
        public event Action<Rectangle> RegionDrawn;

        // The shown frame's chunk values changed (ShownChunks).
        public event EventHandler ChunksChanged;

        // Dragging draws a region instead of panning.
        public bool DrawingRegion { get; set; }

        // "Fit 47%" or "200%".
        public string ZoomText
        {
            get { return zoomText; }
        }

        // The chunk values of the frame on screen; null when it has none.
        public KeyValuePair<string, string>[] ShownChunks { get; private set; }

        public ViewState State
        {
            get { return System.Threading.Volatile.Read(ref state); }
        }

        // The session view whose frames this shows; null while none runs.
        public SessionView Source
        {
            get { return source; }
            set
            {
                source = value;
                ResetCounts();
            }
        }

        // The camera's serial number, for the snapshot's offered name.
        public string Serial { get; set; }

        public string PixelText
        {
            get { return pixelText; }
        }

        public HistogramReading ShownHistogram
        {
            get { return histogram; }
        }

        public long FramesShown
        {
            get { return framesShown; }
        }

        public void Fit()
        {
            Change(s => s.Fit = true);
        }

        // Frame pixels 1:1 on screen, around the centre of what is shown now.
        public void ActualSize()
        {
            ZoomAt(new Point(ClientSize.Width / 2, ClientSize.Height / 2), 1, true);
        }

        public void SetMirrored(bool value)
        {
            mirrored = value;
            Change(s => s.Flags = TurnFlags());
        }

        // A quarter turn clockwise more.
        public void Rotate()
        {
            turns = (turns + 1) % 4;
            Change(s =>
            {
                s.Flags = TurnFlags();
                s.Fit = true;
            });
        }

        public void SetMarkClipped(bool value)
        {
            Change(s => s.MarkClipped = value);
        }

        public void SetHistogram(bool value)
        {
            Change(s => s.Histogram = value);
            if (!value)
            {
                histogram = null;
                OnReadingChanged();
            }
        }

        // The offered file name: the camera's serial and the local time.
        public string SnapshotName(bool raw)
        {
            string serial = string.IsNullOrEmpty(Serial) ? "camera" : Serial;
            foreach (char c in Path.GetInvalidFileNameChars())
            {
                serial = serial.Replace(c, '_');
            }
            return serial + "-" + DateTime.Now.ToString("yyyyMMdd-HHmmss", CultureInfo.InvariantCulture) +
                   (raw ? ".raw" : ".png");
        }

        // Saves the newest frame; throws InvalidOperationException with the reason.
        public ViewFrame Save(string path, bool raw)
        {
            if (played != null)
            {
                throw new InvalidOperationException("a recording is shown; its frames are in its directory");
            }
            CameraView view = source == null ? null : source.CurrentView;
            if (view == null)
            {
                throw new InvalidOperationException("no frame to save yet");
            }
            try
            {
                return view.Save(path, raw);
            }
            catch (ObjectDisposedException)
            {
                throw new InvalidOperationException("the live image was stopped");
            }
            catch (CameraGoneException)
            {
                throw new InvalidOperationException("the camera is gone");
            }
        }

        // "Frames <shown> shown of <received> received   <fps> fps   <MB/s> MB/s   incomplete <n>
        // dropped <n>   delay <ms> ms": rates, and the longest delay from a frame's arrival to
        // the screen, over the last two seconds, so that they fall to 0 once frames stop. Meant
        // to be called a few times a second.
        public string Statistics()
        {
            SessionView s = source;
            long received = s == null ? 0 : s.Received;
            long bytes = s == null ? 0 : s.Bytes;
            long now = Environment.TickCount;
            samples.Enqueue(new[] { now, framesShown, bytes, (long)Math.Ceiling(delayMilliseconds) });
            delayMilliseconds = 0;
            while (samples.Count > 1 && now - samples.Peek()[0] > RateMilliseconds)
            {
                samples.Dequeue();
            }
            long[] first = samples.Peek();
            long delay = 0;
            foreach (long[] sample in samples)
            {
                delay = Math.Max(delay, sample[3]);
            }
            double seconds = (now - first[0]) / 1000.0;
            double fps = seconds > 0 ? (framesShown - first[1]) / seconds : 0;
            double megabytes = seconds > 0 ? (bytes - first[2]) / seconds / 1e6 : 0;
            // A second without a frame shows no rate at all, rather than one that lingers.
            bool quiet = framesShown == 0 || (int)now - lastShownAt > QuietMilliseconds;
            string rate = quiet ? "\u2014" : fps.ToString("0.0", CultureInfo.InvariantCulture);
            return string.Format(CultureInfo.InvariantCulture,
                "Frames {0} shown of {1} received   {2} fps   {3:0.0} MB/s   incomplete {4}   dropped {5}   delay {6:0} ms",
                framesShown, received, rate, quiet ? 0 : megabytes, s == null ? 0 : s.Incomplete,
                s == null ? 0 : s.Dropped, delay);
        }

        // No camera: nothing shown, the counts start again.
        public void Clear()
        {
            ShowLive();
            if (shown != null)
            {
                ReleaseShown();
            }
            histogram = null;
            readAt = null;
            pixelText = "";
            Text = "";
            ResetCounts();
            Invalidate();
            OnReadingChanged();
        }

        protected override void OnResize(EventArgs e)
        {
            base.OnResize(e);
            Change(s => { });
        }

        // OnPaint fills what the picture leaves.
        protected override void OnPaintBackground(PaintEventArgs e)
        {
        }

        protected override void OnPaint(PaintEventArgs e)
        {
            if (TakeNext())
            {
                // Another frame waits: painted next, once this paint is done.
                ContinueWithNext();
            }
            PaintNow(e.Graphics);
        }

        // Paints one after another would keep the window's queue from ever emptying, and the
        // toolkit looks at its timers only when it is empty: the counts, the recording's
        // progress and every other timer would stand still while painting is slower than the
        // frames come. At least every 100 ms the next paint waits for the timers' turn.
        private void ContinueWithNext()
        {
            if (Stopwatch.GetTimestamp() - timersRan < Stopwatch.Frequency / 10)
            {
                BeginInvoke((Action)FrameWaiting);
                return;
            }
            if (timersTurn == null)
            {
                timersTurn = new System.Windows.Forms.Timer { Interval = 1 };
                timersTurn.Tick += (sender, e) =>
                {
                    timersTurn.Stop();
                    timersRan = Stopwatch.GetTimestamp();
                    FrameWaiting();
                };
            }
            timersTurn.Start();
        }

        // A converted frame waits. With shared painting it goes to the screen from here, not
        // through the toolkit's paint: that makes a clip region each time and leaves it to the
        // finalizer, which would then free drawing objects beside this thread at the frame rate.
        public void FrameWaiting()
        {
            if (painter == null || !IsHandleCreated || !Visible)
            {
                Invalidate();
                return;
            }
            bool more = TakeNext();
            PaintNow(null);
            if (more)
            {
                ContinueWithNext();
            }
        }

        // `toolkit` is the paint's graphics, null outside a paint.
        private void PaintNow(Graphics toolkit)
        {
            WindowThread.Require("the live image's painting");
#if ORVIX_TEST_HOOKS
            if (paintDelay > 0 && Environment.TickCount - slowUntil < 0)
            {
                System.Threading.Thread.Sleep(paintDelay);
            }
#endif
            if (painter != null && !PaintShared())
            {
                // The server stopped taking the images: the toolkit paints from now on.
                UsePainter(false);
                Invalidate();
                return;
            }
            if (painter == null)
            {
                if (toolkit == null)
                {
                    Invalidate();
                    return;
                }
                PaintWithToolkit(toolkit);
            }
            if (shown != null && shown.Refused == null && !shown.Redrawn)
            {
                // From the frame's arrival to its pixels leaving for the screen.
                delayMilliseconds = Math.Max(delayMilliseconds,
                    (Stopwatch.GetTimestamp() - shown.Arrived) * 1000.0 / Stopwatch.Frequency);
            }
        }

        protected override void OnHandleCreated(EventArgs e)
        {
            base.OnHandleCreated(e);
            UsePainter(shareWithServer);
            if (!filtering)
            {
                // The X11 driver sends the wheel to the focused control: the image takes it
                // whenever the pointer is over it, clicked or not.
                Application.AddMessageFilter(this);
                filtering = true;
            }
        }

        protected override void OnHandleDestroyed(EventArgs e)
        {
            ReleasePainter();
            StopFiltering();
            base.OnHandleDestroyed(e);
        }

        private void StopFiltering()
        {
            if (filtering)
            {
                Application.RemoveMessageFilter(this);
                filtering = false;
            }
        }

        public bool PreFilterMessage(ref Message m)
        {
            if (m.Msg != WheelMessage || !IsHandleCreated || !Visible || IsDisposed)
            {
                return false;
            }
            Point screen = Control.MousePosition;
            if (!RectangleToScreen(ClientRectangle).Contains(screen))
            {
                return false;
            }
            Form form = FindForm();
            Control target = Control.FromHandle(m.HWnd);
            if (form == null || target == null || target.FindForm() != form)
            {
                return false;
            }
            int delta = (short)((m.WParam.ToInt64() >> 16) & 0xffff);
            Wheel(PointToClient(screen), delta / 120);
            return true;
        }

        // Paints through shared memory when asked to and the server can, else through the
        // toolkit and its back buffer.
        private void UsePainter(bool shared)
        {
            ReleasePainter();
            if (shared && IsHandleCreated)
            {
                // On X the control's handle is its client window, where the toolkit draws too.
                painter = ScreenPainter.Create(Handle);
            }
            SetStyle(ControlStyles.OptimizedDoubleBuffer, painter == null);
        }

        private void ReleasePainter()
        {
            if (painter != null)
            {
                painter.Dispose();
                painter = null;
            }
        }

        // The whole client area composed in a shared image and put in one request: background,
        // picture and overlays; false when no image could be made.
        private bool PaintShared()
        {
            Size client = ClientSize;
            if (client.Width <= 0 || client.Height <= 0)
            {
                return true;
            }
            ScreenPainter.Image target = painter.Begin(client.Width, client.Height);
            if (target == null)
            {
                return false;
            }
            if (shown == null || shown.Refused != null)
            {
                using (Graphics g = Graphics.FromImage(target.Bitmap))
                {
                    PaintWithToolkit(g);
                }
            }
            else
            {
                Rectangle picture = Rectangle.Intersect(ShownArea(), new Rectangle(Point.Empty, client));
                CopyPicture(target, picture);
                bool overlaid = bandFrom.HasValue;
                // The toolkit only where there is more than the picture.
                if (picture.Size != client || overlaid)
                {
                    using (Graphics g = Graphics.FromImage(target.Bitmap))
                    {
                        PaintBackground(g, picture);
                        if (overlaid)
                        {
                            PaintBand(g);
                        }
                    }
                }
            }
            painter.Put(target, new Rectangle(Point.Empty, client));
            return true;
        }

        // The shown frame's rows into the image, where the picture sits.
        private void CopyPicture(ScreenPainter.Image target, Rectangle picture)
        {
            int rowBytes = picture.Width * 4;
            int sourceStride = shown.Width * 4;
            IntPtr source = shown.Memory;
            for (int y = 0; y < picture.Height; y++)
            {
                ScreenPainter.Copy(target.Pixels + (picture.Y + y) * target.Stride + picture.X * 4,
                                   source + (picture.Y - shown.Placement.OffsetY + y) * sourceStride +
                                       (picture.X - shown.Placement.OffsetX) * 4,
                                   rowBytes);
            }
        }

        // Where the shown frame's pixels sit in the control.
        private Rectangle ShownArea()
        {
            return new Rectangle(shown.Placement.OffsetX, shown.Placement.OffsetY, shown.Width, shown.Height);
        }

        // Around the picture only: filling under it too would be work for nothing.
        private void PaintBackground(Graphics g, Rectangle picture)
        {
            g.ExcludeClip(picture);
            g.Clear(BackColor);
            g.ResetClip();
        }

        private void PaintWithToolkit(Graphics g)
        {
            if (shown == null || shown.Refused != null)
            {
                g.Clear(BackColor);
            }
            else
            {
                PaintBackground(g, ShownArea());
            }
            if (shown == null)
            {
                return;
            }
            if (shown.Refused != null)
            {
                using (var format = new StringFormat { Alignment = StringAlignment.Center, LineAlignment = StringAlignment.Center })
                {
                    g.DrawString(shown.Refused, Font, Brushes.White, ClientRectangle, format);
                }
                return;
            }
            g.DrawImageUnscaled(shown.WindowBitmap(), shown.Placement.OffsetX, shown.Placement.OffsetY);
            if (bandFrom.HasValue)
            {
                PaintBand(g);
            }
        }

        protected override void OnMouseWheel(MouseEventArgs e)
        {
            base.OnMouseWheel(e);
            Wheel(e.Location, e.Delta / 120);
        }

        protected override void OnMouseDown(MouseEventArgs e)
        {
            base.OnMouseDown(e);
            Focus();
            if (e.Button == MouseButtons.Left && DrawingRegion && shown != null)
            {
                bandFrom = bandTo = e.Location;
                Invalidate();
            }
            else if (e.Button == MouseButtons.Left)
            {
                dragFrom = e.Location;
            }
        }

        protected override void OnMouseUp(MouseEventArgs e)
        {
            base.OnMouseUp(e);
            dragFrom = null;
            if (bandFrom.HasValue)
            {
                Point from = bandFrom.Value;
                bandFrom = null;
                Invalidate();
                DrawRegion(from, e.Location);
            }
        }

        protected override void OnMouseMove(MouseEventArgs e)
        {
            base.OnMouseMove(e);
            if (bandFrom.HasValue)
            {
                bandTo = e.Location;
                Invalidate();
            }
            else if (dragFrom.HasValue && e.Button == MouseButtons.Left)
            {
                Drag(dragFrom.Value, e.Location);
                dragFrom = e.Location;
            }
            ReadAt(e.Location);
        }

        protected override void OnMouseLeave(EventArgs e)
        {
            base.OnMouseLeave(e);
            readAt = null;
            SetPixelText("");
        }

        protected override void Dispose(bool disposing)
        {
            if (disposing)
            {
                WindowThread.Require("the live image's disposal");
                ReleasePainter();
                StopFiltering();
                if (timersTurn != null)
                {
                    timersTurn.Dispose();
                    timersTurn = null;
                }
            }
            if (disposing && shown != null)
            {
                shown.Dispose();
                shown = null;
            }
            if (disposing && liveShown != null)
            {
                liveShown.Dispose();
                liveShown = null;
            }
            base.Dispose(disposing);
        }

        // `clicks` wheel steps in (positive) or out, the point under the cursor kept there.
        public void Wheel(Point at, int clicks)
        {
            if (clicks == 0 || shown == null)
            {
                return;
            }
            // From the state, not the shown frame: wheel steps between two frames all count.
            ViewState now = State;
            ZoomAt(at, (now.Fit ? Current().Scale : now.Scale) * Math.Pow(WheelStep, clicks), false);
        }

        // Pans by what the mouse moved: the picture follows it.
        public void Drag(Point from, Point to)
        {
            Placement p = Current();
            if (p == null || State.Fit)
            {
                return;
            }
            double dx = (to.X - from.X) / p.Scale, dy = (to.Y - from.Y) / p.Scale;
            Change(s =>
            {
                s.CentreX -= dx;
                s.CentreY -= dy;
                ClampCentre(s, p);
            });
        }

        // Reads the pixel under a point of the control.
        public void ReadAt(Point at)
        {
            readAt = at;
            Placement p = Current();
            CameraView view = source == null ? null : source.CurrentView;
            Point pixel;
            if (p == null || (view == null && played == null) || !p.ToFrame(at, out pixel))
            {
                SetPixelText("");
                return;
            }
            PixelReading reading = null;
            try
            {
                reading = played != null ? played.ReadPixel(pixel.X, pixel.Y) : view.ReadPixel(pixel.X, pixel.Y);
            }
            catch (Exception e)
            {
                if (!(e is ObjectDisposedException || e is CameraGoneException || e is CameraLostException ||
                      e is InvalidOperationException))
                {
                    throw;
                }
            }
            SetPixelText(reading == null ? "" : Describe(reading));
        }

        // "x 12  y 34   R 200 (8 bits)", or one value a channel.
        internal static string Describe(PixelReading r)
        {
            var text = new StringBuilder();
            text.AppendFormat(CultureInfo.InvariantCulture, "x {0}  y {1}  ", r.X, r.Y);
            for (int i = 0; i < r.Values.Length; i++)
            {
                text.AppendFormat(CultureInfo.InvariantCulture, " {0} {1}",
                                  r.Channels.Length == r.Values.Length ? r.Channels[i].ToString() : r.Channels,
                                  r.Values[i]);
            }
            text.AppendFormat(CultureInfo.InvariantCulture, "  ({0} bits)", r.Bits);
            return text.ToString();
        }

        // "R under 0 over 12   G under ..." for the histogram shown.
        internal static string Describe(HistogramReading h)
        {
            var text = new StringBuilder();
            for (int c = 0; c < h.Under.Length; c++)
            {
                if (c > 0)
                {
                    text.Append("   ");
                }
                text.AppendFormat(CultureInfo.InvariantCulture, "{0} under {1} over {2}",
                                  h.Channels[c], h.Under[c], h.Over[c]);
            }
            return text.ToString();
        }

#if ORVIX_TEST_HOOKS
        // The tests' ways in: "wheel <x> <y> <clicks>", "point <x> <y>",
        // "drag <x0> <y0> <x1> <y1>", "save png|raw <path or directory>" (a directory gets the
        // offered name), "paintDelay <ms> <for ms>", which slows every paint down for a while, and
        // "painter shared|toolkit", which fails when shared memory is asked for and cannot be used.
        public void Act(string action, string value)
        {
            string[] words = value.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
            Func<int, int> at = i => int.Parse(words[i], CultureInfo.InvariantCulture);
            switch (action)
            {
                case "wheel":
                    Wheel(new Point(at(0), at(1)), at(2));
                    break;
                case "point":
                    ReadAt(new Point(at(0), at(1)));
                    break;
                case "drag":
                    Drag(new Point(at(0), at(1)), new Point(at(2), at(3)));
                    break;
                case "save":
                {
                    bool raw = words[0] == "raw";
                    string path = value.Substring(value.IndexOf(' ') + 1);
                    if (Directory.Exists(path))
                    {
                        path = Path.Combine(path, SnapshotName(raw));
                    }
                    Save(path, raw);
                    break;
                }
                case "paintDelay":
                    paintDelay = at(0);
                    slowUntil = Environment.TickCount + at(1);
                    break;
                case "painter":
                    shareWithServer = value == "shared";
                    UsePainter(shareWithServer);
                    Invalidate();
                    if (shareWithServer && painter == null)
                    {
                        throw new InvalidOperationException("the X server takes no shared images here");
                    }
                    break;
                default:
                    throw new ArgumentException("unknown action " + action);
            }
        }
#endif

        private void OnReadingChanged()
        {
            EventHandler handler = ReadingChanged;
            if (handler != null)
            {
                handler(this, EventArgs.Empty);
            }
        }

        private void SetPixelText(string text)
        {
            if (text != pixelText)
            {
                pixelText = text;
                OnReadingChanged();
            }
        }

        // The placement of what is on screen, or of a fit when nothing is.
        private Placement Current()
        {
            return shown == null ? null : shown.Placement;
        }

        private int TurnFlags()
        {
            int flags = turns == 1 ? ViewRegion.Rotate90
                : turns == 2 ? ViewRegion.Mirror | ViewRegion.Flip
                : turns == 3 ? ViewRegion.Rotate90 | ViewRegion.Mirror | ViewRegion.Flip : 0;
            if (mirrored)
            {
                // Mirrored as shown: after a quarter turn that is the frame's top to bottom.
                flags ^= (turns & 1) != 0 ? ViewRegion.Flip : ViewRegion.Mirror;
            }
            return flags;
        }

        private void ZoomAt(Point at, double scale, bool centre)
        {
            Placement p = Current();
            if (p == null)
            {
                return;
            }
            scale = Math.Max(Math.Min(scale, MaximumScale), Math.Min(1.0 / 64, p.Scale));
            // The turned frame's point under the cursor stays under it.
            double shownX = p.SourceX + (at.X - p.OffsetX) * (double)p.SourceWidth / p.TargetWidth;
            double shownY = p.SourceY + (at.Y - p.OffsetY) * (double)p.SourceHeight / p.TargetHeight;
            int width = ClientSize.Width, height = ClientSize.Height;
            Change(s =>
            {
                s.Fit = false;
                s.Scale = scale;
                s.CentreX = centre ? shownX : shownX + (width / 2.0 - at.X) / scale;
                s.CentreY = centre ? shownY : shownY + (height / 2.0 - at.Y) / scale;
                ClampCentre(s, p);
            });
        }

        private static void ClampCentre(ViewState s, Placement p)
        {
            Size turned = Placement.Shown(p.FrameWidth, p.FrameHeight, s.Flags);
            s.CentreX = Math.Max(0, Math.Min(turned.Width, s.CentreX));
            s.CentreY = Math.Max(0, Math.Min(turned.Height, s.CentreY));
        }

        // A new state for the session's thread, and the held frame drawn with it.
        private void Change(Action<ViewState> change)
        {
            ViewState next = State.Copy();
            change(next);
            next.ClientWidth = ClientSize.Width;
            next.ClientHeight = ClientSize.Height;
            System.Threading.Volatile.Write(ref state, next);
            ShowZoom(next, Current());
            if (played != null)
            {
                DrawPlayed(true);
            }
            else if (source != null)
            {
                source.RequestRedraw();
            }
            // The overlays follow at once; the picture with the held frame's redraw.
            Invalidate();
        }

        // True when another frame waits after the one taken.
        private bool TakeNext()
        {
            bool more = false;
            // The session's frames wait while a recording is shown; they come after it.
            LiveBuffer newest = source == null || played != null ? null : source.TakeNext(out more);
            if (newest == null)
            {
                return false;
            }
            if (shown != null)
            {
                ReleaseShown();
            }
            Show(newest);
            return more;
        }

        // Shows `frames` in place of the session's until ShowLive, beginning with their frame now.
        public void ShowPlayed(IShownFrames frames)
        {
            WindowThread.Require("the live image's played frames");
            if (played == null)
            {
                liveShown = shown;
                shown = null;
            }
            played = frames;
            DrawPlayed(false);
        }

        // The played frames' frame changed: drawn now, on this thread.
        public void RedrawPlayed()
        {
            if (played != null)
            {
                DrawPlayed(false);
            }
        }

        // The session's frames again, from the one shown before the played ones came.
        public void ShowLive()
        {
            if (played == null)
            {
                return;
            }
            WindowThread.Require("the live image's played frames");
            played = null;
            if (shown != null)
            {
                ReleaseShown(true);
            }
            LiveBuffer kept = liveShown;
            liveShown = null;
            if (kept != null)
            {
                kept.Redrawn = true;
                Show(kept);
            }
            else
            {
                ShowChunks(null);
                Text = "";
            }
            if (source != null)
            {
                // Drawn with the zoom of now, and what waited for the played frames follows.
                source.RequestRedraw();
                FrameWaiting();
            }
            Invalidate();
        }

        private void DrawPlayed(bool redrawn)
        {
            LiveBuffer drawn = played.Draw(State);
            if (drawn == null)
            {
                return;
            }
            drawn.Redrawn = redrawn;
            if (shown != null)
            {
                ReleaseShown(true);
            }
            Show(drawn);
            FrameWaiting();
        }

        private void ShowChunks(KeyValuePair<string, string>[] chunks)
        {
            if (chunks != ShownChunks)
            {
                ShownChunks = chunks;
                EventHandler chunksChanged = ChunksChanged;
                if (chunksChanged != null)
                {
                    chunksChanged(this, EventArgs.Empty);
                }
            }
        }

        private void Show(LiveBuffer newest)
        {
            shown = newest;
            ShowZoom(State, newest.Placement);
            ShowChunks(newest.Chunks);
            if (!newest.Redrawn)
            {
                framesShown++;
                lastShownAt = Environment.TickCount;
            }
            string refused = newest.Refused ?? "";
            if (Text != refused)
            {
                Text = refused;
            }
            // Frames converted before the histogram was turned off still carry one.
            HistogramReading reading = State.Histogram ? newest.Histogram : null;
            if (reading != histogram)
            {
                histogram = reading;
                OnReadingChanged();
            }
            if (readAt.HasValue)
            {
                ReadAt(readAt.Value);
            }
        }

        // A played frame's buffer is the window's own; a session's goes back to the session.
        private void ReleaseShown(bool playedFrame = false)
        {
            LiveBuffer old = shown;
            shown = null;
            old.ReleaseWindowBitmap();
            if (playedFrame)
            {
                old.Dispose();
            }
            else if (source != null)
            {
                source.Release(old);
            }
            else
            {
                old.Dispose();
            }
        }

        private void ResetCounts()
        {
            framesShown = 0;
            delayMilliseconds = 0;
            samples.Clear();
        }

        private void ShowZoom(ViewState now, Placement p)
        {
            string text;
            if (now.Fit)
            {
                text = p == null ? "Fit" : "Fit " + Percent(p.Scale);
            }
            else
            {
                text = Percent(now.Scale);
            }
            if (text != zoomText)
            {
                zoomText = text;
                EventHandler handler = ZoomChanged;
                if (handler != null)
                {
                    handler(this, EventArgs.Empty);
                }
            }
        }

        private static string Percent(double scale)
        {
            double percent = scale * 100;
            return (percent < 10 ? percent.ToString("0.#", CultureInfo.InvariantCulture)
                                 : percent.ToString("0", CultureInfo.InvariantCulture)) + "%";
        }

        // The rubber band of the region being drawn, within the picture.
        private void PaintBand(Graphics g)
        {
            Rectangle band = Band(bandFrom.Value, bandTo);
            using (var fill = new SolidBrush(Color.FromArgb(48, 255, 255, 0)))
            using (var pen = new Pen(Color.Yellow))
            {
                g.FillRectangle(fill, band);
                g.DrawRectangle(pen, band);
            }
        }

        private Rectangle Band(Point a, Point b)
        {
            Rectangle picture = shown == null ? ClientRectangle : ShownArea();
            Func<Point, Point> inside = p => new Point(Math.Max(picture.Left, Math.Min(picture.Right - 1, p.X)),
                                                       Math.Max(picture.Top, Math.Min(picture.Bottom - 1, p.Y)));
            Point x = inside(a), y = inside(b);
            return Rectangle.FromLTRB(Math.Min(x.X, y.X), Math.Min(x.Y, y.Y), Math.Max(x.X, y.X), Math.Max(x.Y, y.Y));
        }

        // The frame pixels under a band from one point of the control to another.
        private void DrawRegion(Point from, Point to)
        {
            Placement p = Current();
            if (p == null || shown.Refused != null)
            {
                return;
            }
            Rectangle band = Band(from, to);
            Point a, b;
            if (band.Width < 2 || band.Height < 2 || !p.ToFrame(band.Location, out a) ||
                !p.ToFrame(new Point(band.Right, band.Bottom), out b))
            {
                return;
            }
            var region = Rectangle.FromLTRB(Math.Min(a.X, b.X), Math.Min(a.Y, b.Y), Math.Max(a.X, b.X) + 1,
                                            Math.Max(a.Y, b.Y) + 1);
            Action<Rectangle> handler = RegionDrawn;
            if (handler != null)
            {
                handler(region);
            }
        }
    }

    /// <summary>
    /// The histogram in a strip of its own under the picture: each channel's bins over the
    /// format's range, the value axis from 0 to the format's top below, the count scale (the
    /// tallest bin) at the left. Painted only when a new reading comes, at most five a second.
    /// </summary>
    internal sealed class HistogramStrip : Control
    {
        private const int PlotLeft = 52, PlotBottom = 16, PlotTop = 4, PlotRight = 8;
        private HistogramReading reading;

        public HistogramStrip()
        {
            SetStyle(ControlStyles.AllPaintingInWmPaint | ControlStyles.UserPaint |
                     ControlStyles.OptimizedDoubleBuffer | ControlStyles.ResizeRedraw, true);
            BackColor = Color.FromArgb(32, 32, 32);
            ForeColor = Color.Gainsboro;
        }

        public HistogramReading Reading
        {
            get { return reading; }
            set
            {
                if (value != reading)
                {
                    reading = value;
                    Invalidate();
                }
            }
        }

        // The count the top of the plot stands for: the tallest bin but the two ends, which
        // the clipped counts tell.
        public static long Tallest(HistogramReading h)
        {
            long tallest = 1;
            foreach (long[] bins in h.Bins)
            {
                for (int i = 1; i < bins.Length - 1; i++)
                {
                    tallest = Math.Max(tallest, bins[i]);
                }
            }
            return tallest;
        }

        protected override void OnPaint(PaintEventArgs e)
        {
            Graphics g = e.Graphics;
            g.Clear(BackColor);
            HistogramReading h = reading;
            var plot = Rectangle.FromLTRB(PlotLeft, PlotTop, ClientSize.Width - PlotRight, ClientSize.Height - PlotBottom);
            if (h == null || plot.Width < 16 || plot.Height < 8)
            {
                return;
            }
            long tallest = Tallest(h);
            long top = (1L << Math.Min(30, Math.Max(1, h.Bits))) - 1;
            g.SmoothingMode = System.Drawing.Drawing2D.SmoothingMode.None;
            using (var axis = new Pen(Color.Gray))
            using (var text = new SolidBrush(ForeColor))
            using (var right = new StringFormat { Alignment = StringAlignment.Far })
            using (var centre = new StringFormat { Alignment = StringAlignment.Center })
            {
                g.DrawLine(axis, plot.Left - 1, plot.Top, plot.Left - 1, plot.Bottom);
                g.DrawLine(axis, plot.Left - 1, plot.Bottom, plot.Right, plot.Bottom);
                // The count scale: the tallest bin at the top, half of it at the middle.
                for (int i = 0; i <= 2; i++)
                {
                    int y = plot.Bottom - i * plot.Height / 2;
                    g.DrawLine(axis, plot.Left - 4, y, plot.Left - 1, y);
                    string count = (tallest * i / 2).ToString(CultureInfo.InvariantCulture);
                    g.DrawString(count, Font, text, new RectangleF(0, y - 7, PlotLeft - 5, 14), right);
                }
                // The value axis, 0 to the format's top.
                for (int i = 0; i <= 4; i++)
                {
                    int x = plot.Left + i * (plot.Width - 1) / 4;
                    g.DrawLine(axis, x, plot.Bottom, x, plot.Bottom + 3);
                    string value = (top * i / 4).ToString(CultureInfo.InvariantCulture);
                    float at = i == 0 ? x + 12 : i == 4 ? x - 14 : x;
                    g.DrawString(value, Font, text, new RectangleF(at - 30, plot.Bottom + 2, 60, 14), centre);
                }
            }
            Color[] colours = h.Bins.Length == 3 ? new[] { Color.Red, Color.Lime, Color.DodgerBlue }
                                                 : new[] { Color.White };
            for (int c = 0; c < h.Bins.Length; c++)
            {
                long[] bins = h.Bins[c];
                var points = new PointF[bins.Length];
                for (int i = 0; i < bins.Length; i++)
                {
                    double share = Math.Min(1.0, (double)bins[i] / tallest);
                    points[i] = new PointF(plot.Left + (float)i * (plot.Width - 1) / Math.Max(1, bins.Length - 1),
                                           (float)(plot.Bottom - 1 - share * (plot.Height - 2)));
                }
                using (var pen = new Pen(colours[c % colours.Length]))
                {
                    g.DrawLines(pen, points);
                }
            }
        }
    }

    /// <summary>
    /// The live image with its toolbar (the view's own tools, which the window adds, then fit,
    /// 1:1 and the zoom factor, histogram, clipped pixels, mirror, turn, region, snapshots), the
    /// histogram's strip under the picture when it is shown, and the readings below (the pixel
    /// under the cursor and the stream's packet counts). The window places the toolbar.
    /// </summary>
    internal sealed class LiveImagePanel : Panel
    {
        private const int ToolsHeight = 26;
        private const int ReadingsHeight = 20;
        private const int StripHeight = 96;

        private readonly Label pixel, counts, packets, zoom;
        private readonly Panel strip;
        private readonly HistogramStrip histogramView;

        public LiveImagePanel()
        {
            Name = "liveImage";
            Image = new LiveImage { Name = "image" };
            Tools = new FlowLayoutPanel
            {
                Name = "imageTools",
                Height = ToolsHeight,
                WrapContents = false,
                Padding = Padding.Empty,
            };
            FlowLayoutPanel tools = Tools;
            tools.Controls.Add(Tool(new Button { Name = "fit", Text = "Fit" }, (s, e) => Image.Fit()));
            tools.Controls.Add(Tool(new Button { Name = "actualSize", Text = "1:1" }, (s, e) => Image.ActualSize()));
            zoom = new Label
            {
                Name = "zoomFactor",
                TextAlign = ContentAlignment.MiddleLeft,
                Size = new Size(Measured(tools, "Fit 100%") + 4, ToolsHeight - 4),
                Margin = new Padding(0, 0, 4, 0),
            };
            Image.ZoomChanged += (s, e) => zoom.Text = Image.ZoomText;
            tools.Controls.Add(zoom);
            var histogram = Toggle("histogramShown", "Histogram");
            histogram.CheckedChanged += (s, e) => ShowHistogram(histogram.Checked);
            var clipped = Toggle("clippedShown", "Clipped");
            clipped.CheckedChanged += (s, e) => Image.SetMarkClipped(clipped.Checked);
            var mirror = Toggle("mirrorShown", "Mirror");
            mirror.CheckedChanged += (s, e) => Image.SetMirrored(mirror.Checked);
            tools.Controls.AddRange(new Control[] { histogram, clipped, mirror });
            tools.Controls.Add(Tool(new Button { Name = "rotateShown", Text = "Turn" }, (s, e) => Image.Rotate()));
            var region = Toggle("drawRegion", "Draw region");
            region.CheckedChanged += (s, e) => Image.DrawingRegion = region.Checked;
            tools.Controls.Add(region);
            tools.Controls.Add(Tool(new Button { Name = "savePng", Text = "Save PNG..." }, (s, e) => Snapshot(false)));
            tools.Controls.Add(Tool(new Button { Name = "saveRaw", Text = "Save raw..." }, (s, e) => Snapshot(true)));
            tips = new ToolTip();
            tips.SetToolTip(region, "Drag on the image to set the camera's region (OffsetX, OffsetY, Width, Height)");

            var readings = new Panel { Name = "imageReadings", Dock = DockStyle.Bottom, Height = ReadingsHeight };
            pixel = new Label { Name = "pixelValue", Location = new Point(0, 2), Size = new Size(400, 18) };
            // The stream's resent and missing packets, once the camera library reports them.
            packets = new Label
            {
                Name = "packets",
                Location = new Point(400, 2),
                Size = new Size(200, 18),
                TextAlign = ContentAlignment.TopRight,
                Anchor = AnchorStyles.Top | AnchorStyles.Right,
            };
            pixel.Anchor = AnchorStyles.Top | AnchorStyles.Left | AnchorStyles.Right;
            readings.Controls.AddRange(new Control[] { pixel, packets });

            strip = new Panel { Name = "histogramStrip", Dock = DockStyle.Bottom, Height = StripHeight, Visible = false };
            counts = new Label { Name = "clippedCounts", Dock = DockStyle.Top, Height = 16 };
            histogramView = new HistogramStrip { Name = "histogram", Dock = DockStyle.Fill };
            strip.Controls.Add(histogramView);
            strip.Controls.Add(counts);

            Image.Dock = DockStyle.Fill;
            Image.ReadingChanged += (s, e) =>
            {
                pixel.Text = Image.PixelText;
                HistogramReading h = Image.ShownHistogram;
                counts.Text = h == null ? "" : LiveImage.Describe(h);
                histogramView.Reading = h;
            };
            Controls.Add(Image);
            Controls.Add(strip);
            Controls.Add(readings);
        }

        private readonly ToolTip tips;

        // What went wrong with a snapshot, in words.
        public event Action<string> Report;

        // A region drawn on the picture, in the shown frame's pixels.
        public event Action<Rectangle> RegionDrawn
        {
            add { Image.RegionDrawn += value; }
            remove { Image.RegionDrawn -= value; }
        }

        public LiveImage Image { get; private set; }

        // The toolbar, for the window to place above the image.
        public FlowLayoutPanel Tools { get; private set; }

        // A button of the window's own at `index` of the toolbar, as wide as its text.
        public Button AddViewTool(string name, string text, int index)
        {
            var button = new Button { Name = name, Text = text };
            Tool(button, null);
            Tools.Controls.Add(button);
            Tools.Controls.SetChildIndex(button, index);
            return button;
        }

        // A bar of the window's own across the top of the picture, which it shows and hides.
        public void AddBar(Control bar)
        {
            bar.Dock = DockStyle.Top;
            Controls.Add(bar);
        }

        // Resent and missing packets of a GigE Vision stream; empty for other cameras.
        public void ShowPackets(long resent, long missing)
        {
            packets.Text = string.Format(CultureInfo.InvariantCulture, "resent {0} missing {1}", resent, missing);
        }

        public void ClearPackets()
        {
            packets.Text = "";
        }

        public string PacketsText
        {
            get { return packets.Text; }
        }

        protected override void Dispose(bool disposing)
        {
            if (disposing)
            {
                tips.Dispose();
                if (Tools.Parent == null)
                {
                    Tools.Dispose();
                }
            }
            base.Dispose(disposing);
        }

        // The strip takes its height from the picture, which is drawn anew for the new size.
        private void ShowHistogram(bool shown)
        {
            strip.Visible = shown;
            Image.SetHistogram(shown);
        }

        private void Snapshot(bool raw)
        {
            using (var dialog = new SaveFileDialog())
            {
                dialog.FileName = Image.SnapshotName(raw);
                dialog.Filter = raw ? "Raw frame (*.raw)|*.raw" : "PNG image (*.png)|*.png";
                if (dialog.ShowDialog(FindForm()) != DialogResult.OK)
                {
                    return;
                }
                try
                {
                    Image.Save(dialog.FileName, raw);
                }
                catch (InvalidOperationException e)
                {
                    Action<string> report = Report;
                    if (report != null)
                    {
                        report("Snapshot not saved: " + e.Message);
                    }
                }
            }
        }

        private static int Measured(Control owner, string text)
        {
            using (var fit = new TextFit())
            {
                return fit.LineWidth(owner, text);
            }
        }

        // As wide as its text needs, with room for the border.
        private Control Tool(Button button, EventHandler click)
        {
            button.Size = new Size(Measured(Tools, button.Text) + 10, ToolsHeight - 4);
            button.Margin = new Padding(0, 0, 4, 0);
            if (click != null)
            {
                button.Click += click;
            }
            return button;
        }

        private CheckBox Toggle(string name, string text)
        {
            return new CheckBox
            {
                Name = name,
                Text = text,
                Appearance = Appearance.Button,
                TextAlign = ContentAlignment.MiddleCenter,
                Size = new Size(Measured(Tools, text) + 10, ToolsHeight - 4),
                Margin = new Padding(0, 0, 4, 0),
            };
        }
    }
}
