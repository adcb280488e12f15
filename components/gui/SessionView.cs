using System;
using System.Collections.Generic;
using System.Drawing;
using System.Drawing.Imaging;
using System.Globalization;
using System.Runtime.InteropServices;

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
        // The bitmap is the view's until it hands it back with SessionView.Release.
        void ShowFrame(Bitmap frame);
    }

    /// <summary>
    /// The window's side of its camera session: passes what the session reports on to the
    /// window thread, and draws each frame into a bitmap on the session's thread first, so that
    /// the window thread only swaps the picture. Bitmaps are reused while the size and format
    /// stay.
    /// </summary>
    internal sealed class SessionView : ICameraSessionObserver
    {
        private const int Bitmaps = 2;

        private readonly object sync = new object();
        private readonly WindowGate gate;
        private readonly ICameraView view;
        private readonly Stack<Bitmap> free = new Stack<Bitmap>();
        private readonly List<Bitmap> made = new List<Bitmap>();
        // Every bitmap made and not yet disposed, of any size, but the one being drawn on the
        // session's thread: the window's end lets go of them all, also of those on their way to
        // it.
        private readonly HashSet<Bitmap> undisposed = new HashSet<Bitmap>();
        private bool windowGone;
        private Size bitmapSize;
        private PixelFormat bitmapFormat;
        private bool closed;
        // Session thread only.
        private byte[] row = new byte[0];

        public SessionView(WindowGate gate, ICameraView view)
        {
            this.gate = gate;
            this.view = view;
        }

        public void SettingsRead(CameraSettings settings)
        {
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

        public void FrameArrived(CameraFrame frame)
        {
            Bitmap bitmap;
            try
            {
                bitmap = Draw(frame);
            }
            catch (InvalidOperationException e)
            {
                string message = e.Message;
                gate.Post(() => view.ShowFailure(message));
                return;
            }
            finally
            {
                frame.Release();
            }
            if (bitmap == null)
            {
                return;
            }
            bool wanted;
            lock (sync)
            {
                wanted = !windowGone;
                if (wanted)
                {
                    undisposed.Add(bitmap);
                }
            }
            if (!wanted || !gate.Post(() => view.ShowFrame(bitmap)))
            {
                bitmap.Dispose();
            }
        }

        // The window hands back a bitmap it no longer shows.
        public void Release(Bitmap bitmap)
        {
            lock (sync)
            {
                if (!closed && made.Contains(bitmap))
                {
                    free.Push(bitmap);
                    return;
                }
                undisposed.Remove(bitmap);
            }
            bitmap.Dispose();
        }

        // The session has been stopped: no more bitmaps, and those handed back are let go. When
        // the window itself goes, every bitmap goes with it.
        public void Close(bool windowGone)
        {
            lock (sync)
            {
                closed = true;
                DropFree();
                this.windowGone = this.windowGone || windowGone;
                if (windowGone)
                {
                    foreach (Bitmap b in undisposed)
                    {
                        b.Dispose();
                    }
                    undisposed.Clear();
                    made.Clear();
                }
            }
        }

        // With sync held.
        private void DropFree()
        {
            while (free.Count > 0)
            {
                Bitmap b = free.Pop();
                made.Remove(b);
                undisposed.Remove(b);
                b.Dispose();
            }
        }

        // Null while the window still holds every bitmap: the frame is dropped.
        private Bitmap Draw(CameraFrame frame)
        {
            int width = frame.Width, height = frame.Height;
            string format = frame.PixelFormat;
            int bytes = format == "Mono16" ? 2 : format == "RGB8" ? 3 : format == "Mono8" ? 1 : 0;
            if (bytes == 0 || width <= 0 || height <= 0 || frame.Length < (long)width * height * bytes)
            {
                throw new InvalidOperationException(string.Format(CultureInfo.InvariantCulture,
                    "cannot show a {0} frame of {1} bytes", format, frame.Length));
            }
            Bitmap bitmap = Take(new Size(width, height),
                                 bytes == 3 ? PixelFormat.Format24bppRgb : PixelFormat.Format8bppIndexed);
            if (bitmap != null)
            {
                Fill(bitmap, frame.Data, bytes);
            }
            return bitmap;
        }

        private Bitmap Take(Size size, PixelFormat format)
        {
            lock (sync)
            {
                if (closed)
                {
                    return null;
                }
                if (size != bitmapSize || format != bitmapFormat)
                {
                    // Those the window still shows go when it hands them back.
                    DropFree();
                    made.Clear();
                    bitmapSize = size;
                    bitmapFormat = format;
                }
                if (free.Count > 0)
                {
                    Bitmap reused = free.Pop();
                    undisposed.Remove(reused);
                    return reused;
                }
                if (made.Count >= Bitmaps)
                {
                    return null;
                }
            }
            var created = new Bitmap(size.Width, size.Height, format);
            if (format == PixelFormat.Format8bppIndexed)
            {
                ColorPalette palette = created.Palette;
                for (int i = 0; i < 256; i++)
                {
                    palette.Entries[i] = Color.FromArgb(i, i, i);
                }
                created.Palette = palette;
            }
            lock (sync)
            {
                if (closed)
                {
                    created.Dispose();
                    return null;
                }
                made.Add(created);
            }
            return created;
        }

        // Mono8 as it is, Mono16 by its upper byte, RGB8 reordered to the bitmap's BGR.
        private void Fill(Bitmap bitmap, byte[] frame, int bytes)
        {
            int width = bitmap.Width, height = bitmap.Height;
            BitmapData data = bitmap.LockBits(new Rectangle(0, 0, width, height), ImageLockMode.WriteOnly,
                                              bitmap.PixelFormat);
            try
            {
                int rowBytes = width * (bytes == 3 ? 3 : 1);
                if (bytes == 1 && data.Stride == width)
                {
                    Marshal.Copy(frame, 0, data.Scan0, width * height);
                    return;
                }
                if (row.Length != rowBytes)
                {
                    row = new byte[rowBytes];
                }
                for (int y = 0; y < height; y++)
                {
                    int at = y * width * bytes;
                    if (bytes == 1)
                    {
                        Buffer.BlockCopy(frame, at, row, 0, width);
                    }
                    else if (bytes == 2)
                    {
                        for (int x = 0; x < width; x++)
                        {
                            row[x] = frame[at + 2 * x + 1];
                        }
                    }
                    else
                    {
                        for (int x = 0; x < rowBytes; x += 3)
                        {
                            row[x] = frame[at + x + 2];
                            row[x + 1] = frame[at + x + 1];
                            row[x + 2] = frame[at + x];
                        }
                    }
                    Marshal.Copy(row, 0, data.Scan0 + y * data.Stride, rowBytes);
                }
            }
            finally
            {
                bitmap.UnlockBits(data);
            }
        }
    }
}
